/*
 * Paints a coloured strip with an icon or spinner and a short message, and keeps its height in
 * step with its width. Changes that affect the room for text go through fitHeight(), which
 * measures with the same style, width and line limit that paintEvent() draws with. The background
 * comes from a colour transition aimed at the tone's colour, the spinner's angle from a looping
 * animation.
 */
#include "shared/components/design/pos_app_banner.h"

#include "shared/components/design/pos_color_transition.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal kPadH = 16;
constexpr qreal kPadV = 8;
constexpr qreal kIcon = 18;
constexpr qreal kSpinner = 14;
constexpr qreal kSpinnerStroke = 2;
constexpr qreal kGap = 10;
constexpr int kSpinMs = 900;

PosTextStyle messageStyle()
{
    return PosText::label().withSize(13).withColor(PosColors::white);
}
} // namespace

PosAppBanner::PosAppBanner(const QString &message, PosStatusTone tone, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_background(new PosColorTransition(this))
    , m_spin(new QVariantAnimation(this))
{
    posEnsureAccessibility();
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(kSpinMs);
    // Loops without end; updateSpinner() is what stops it.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_background->setTarget({ backgroundFor(tone) });
    setMessage(message);
}

void PosAppBanner::setMessage(const QString &message)
{
    // Repeating the same text would announce it again. An empty message goes through even when
    // unchanged, because the constructor may pass one and still needs the height set.
    if (message == m_message && !message.isEmpty()) {
        return;
    }
    m_message = message;
    setAccessibleName(message);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    fitHeight();
    update();
}

void PosAppBanner::setTone(PosStatusTone tone)
{
    m_tone = tone;
    m_background->setTarget({ backgroundFor(tone) });
}

void PosAppBanner::setBusy(bool busy)
{
    m_busy = busy;
    updateSpinner();
    // The spinner is 4 narrower than the icon, so the message may wrap differently and need
    // another height.
    fitHeight();
    update();
}

void PosAppBanner::setIcon(PosIcon icon)
{
    m_icon = icon;
    update();
}

QColor PosAppBanner::backgroundFor(PosStatusTone tone)
{
    switch (tone) {
    case PosStatusTone::negative:
        return PosColors::danger;
    case PosStatusTone::attention:
        return PosColors::warning;
    case PosStatusTone::positive:
        return PosColors::primary;
    default:
        return PosColors::ink;
    }
}

qreal PosAppBanner::textWidth(qreal width) const
{
    const qreal lead = m_busy ? kSpinner : kIcon;
    // At width 360 an idle banner leaves 360 - 32 - 18 - 10 = 300 for text, a busy one 304. Very
    // narrow widths give 0 instead of a negative room.
    return std::max<qreal>(0, width - 2 * kPadH - lead - kGap);
}

QStringList PosAppBanner::shownLines() const
{
    return pos_paint::layoutLines(messageStyle(), m_message, textWidth(width()), kMaxLines);
}

int PosAppBanner::heightForWidth(int width) const
{
    const qreal text
        = pos_paint::textHeight(messageStyle(), m_message, textWidth(width), kMaxLines);
    // The icon's 18 sets the floor: text 16 high gives 18 + 16 = 34, text 32 high gives 48.
    return static_cast<int>(std::ceil(std::max(kIcon, text) + 2 * kPadV));
}

QSize PosAppBanner::sizeHint() const
{
    // Measured at 320 or more, so a banner not yet laid out does not ask for the height of a
    // needlessly wrapped message.
    const int w = std::max(width(), 320);
    return QSize(w, heightForWidth(w));
}

QSize PosAppBanner::minimumSizeHint() const
{
    return QSize(0, heightForWidth(width()));
}

void PosAppBanner::fitHeight()
{
    // A fixed height recomputed at each width works in every layout, where height-for-width
    // is honoured only by some.
    const int h = heightForWidth(width());
    // Setting the height can cause another resize and bring control back here; the unchanged width
    // then gives the same height and the round ends.
    if (minimumHeight() != h || maximumHeight() != h) {
        setFixedHeight(h);
    }
}

void PosAppBanner::resizeEvent(QResizeEvent *event)
{
    fitHeight();
    QWidget::resizeEvent(event);
}

void PosAppBanner::updateSpinner()
{
    // Qt updates isVisible() before it delivers the event of a show() or hide() call, so this one
    // check serves both handlers.
    if (m_busy && isVisible()) {
        if (m_spin->state() != QAbstractAnimation::Running) {
            m_spin->start();
        }
    } else {
        m_spin->stop();
    }
}

void PosAppBanner::showEvent(QShowEvent *event)
{
    updateSpinner();
    QWidget::showEvent(event);
}

void PosAppBanner::hideEvent(QHideEvent *event)
{
    updateSpinner();
    QWidget::hideEvent(event);
}

void PosAppBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_background->at(0));
    const QRectF content = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);
    const qreal cy = content.center().y();
    qreal x = content.left();
    if (m_busy) {
        pos_paint::drawSpinner(p, QRectF(x, cy - kSpinner / 2, kSpinner, kSpinner), kSpinnerStroke,
            PosColors::white, m_spin->currentValue().toReal());
        x += kSpinner;
    } else {
        pos_paint::drawIcon(p, m_icon, QPointF(x + kIcon / 2, cy), kIcon, PosColors::white);
        x += kIcon;
    }
    x += kGap;
    // The width left here equals textWidth(width()), so the lines break as they did when the
    // height was measured.
    pos_paint::drawText(p, messageStyle(),
        QRectF(x, content.top(), content.right() - x, content.height()), m_message,
        Qt::AlignLeft | Qt::AlignVCenter, kMaxLines);
}
