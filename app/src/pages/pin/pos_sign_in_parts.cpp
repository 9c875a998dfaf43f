/*
 * Small pieces of the sign-in screen: a one-line text, a coloured message band and a grey waiting
 * band. The line and the banner keep what their setters were given, measure it for the layout and
 * paint it later, so measuring and painting must use the same style, paddings and line limit. The
 * banner's height follows from its width, and both a new message and a resize work it out again.
 * The checking bar leaves its contents to child widgets and paints just the band behind them.
 */
#include "pages/pin/pos_sign_in_parts.h"

#include "shared/components/design/pos_spinner.h"
#include "theme/pos_icons.h"
#include "theme/pos_painting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kSignInBannerRadius = 10;
constexpr qreal kSignInBannerPadH = 12;
constexpr qreal kSignInBannerPadV = 10;
constexpr qreal kSignInBannerIcon = 18;
constexpr qreal kSignInBannerGap = 8;

// Heights are measured and text is painted with this one style, so both agree on where lines
// break. The static keeps the returned reference valid.
const PosTextStyle &signInBannerStyle()
{
    static const PosTextStyle style = PosText::body().withWeight(600);
    return style;
}
} // namespace

PosSignInLine::PosSignInLine(const PosTextStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
    // The layout ignores the text's width, so a long text is cut rather than pushing its
    // neighbours aside.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PosSignInLine::setText(const QString &text)
{
    if (m_text != text) {
        m_text = text;
        updateGeometry();
        update();
    }
}

void PosSignInLine::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize PosSignInLine::sizeHint() const
{
    // Rounded up plus one spare pixel, so a text given its hinted width is not cut by rounding:
    // 80.2 becomes 82.
    return QSize(static_cast<int>(std::ceil(pos_paint::textWidth(m_style, m_text))) + 1,
        static_cast<int>(std::ceil(m_style.lineHeight())));
}

QSize PosSignInLine::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void PosSignInLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    pos_paint::drawText(p, m_style, QRectF(rect()), m_text, m_alignment, 1);
}

PosSignInBanner::PosSignInBanner(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PosSignInBanner::setMessage(const QString &text, PosStatusTone tone)
{
    m_text = text;
    m_tone = tone;
    // The new text may need another number of lines at the same width, so the height is set here
    // rather than at the next resize.
    setFixedHeight(heightForWidth(width() > 0 ? width() : 400));
    updateGeometry();
    update();
}

int PosSignInBanner::heightForLines(int lines)
{
    const qreal textHeight = lines * signInBannerStyle().lineHeight();
    // The icon sets the least height: with lines of 20, two give 40 + 20 = 60, while text lower
    // than 18 still gives 38.
    return static_cast<int>(
        std::ceil(std::max(textHeight, kSignInBannerIcon) + 2 * kSignInBannerPadV));
}

int PosSignInBanner::heightForWidth(int width) const
{
    // The same width paintEvent leaves for the text: a banner of 400 has 400 - 24 - 18 - 8 = 350.
    // The floor of 40 below keeps a very narrow widget measurable.
    const qreal textWidth = width - 2 * kSignInBannerPadH - kSignInBannerIcon - kSignInBannerGap;
    const qreal textHeight = pos_paint::textHeight(
        signInBannerStyle(), m_text, std::max<qreal>(textWidth, 40), kMaxLines);
    return static_cast<int>(
        std::ceil(std::max(textHeight, kSignInBannerIcon) + 2 * kSignInBannerPadV));
}

QSize PosSignInBanner::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void PosSignInBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The wanted height depends on the width alone, so the resize this causes finds it already met
    // and the calls end.
    const int wanted = heightForWidth(width());
    if (wanted != height()) {
        setFixedHeight(wanted);
    }
}

void PosSignInBanner::paintEvent(QPaintEvent *)
{
    // Negative and positive keep their own colours; every other tone reads as information.
    PosStatusTone look = PosStatusTone::info;
    PosIcon icon = PosIcon::infoOutline;
    if (m_tone == PosStatusTone::negative) {
        look = m_tone;
        icon = PosIcon::errorCircle;
    } else if (m_tone == PosStatusTone::positive) {
        look = m_tone;
        icon = PosIcon::check;
    }
    const PosToneColors colours = posToneColors(look);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(PosColors::tintBorder(colours.dot), 1));
    p.setBrush(colours.soft);
    p.drawRoundedRect(box, kSignInBannerRadius, kSignInBannerRadius);
    const qreal textLeft = kSignInBannerPadH + kSignInBannerIcon + kSignInBannerGap;
    const QRectF textBox(textLeft, kSignInBannerPadV, width() - textLeft - kSignInBannerPadH,
        height() - 2 * kSignInBannerPadV);
    pos_paint::drawIcon(p, icon, QPointF(kSignInBannerPadH + kSignInBannerIcon / 2, height() / 2.0),
        kSignInBannerIcon, colours.text);
    pos_paint::drawText(p, signInBannerStyle(), textBox, m_text, Qt::AlignLeft | Qt::AlignVCenter,
        kMaxLines, colours.text);
}

PosSignInCheckingBar::PosSignInCheckingBar(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(new PosSpinner(16, this));
    auto *label = new QLabel(tr("Checking…"), this);
    label->setObjectName(QStringLiteral("checkingText"));
    label->setFont(PosText::body().withWeight(600).font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PosColors::muted);
    label->setPalette(palette);
    row->addWidget(label);
    row->addStretch();
}

QString PosSignInCheckingBar::text() const
{
    // Found by the object name given in the constructor; the two strings must stay the same.
    return findChild<QLabel *>(QStringLiteral("checkingText"))->text();
}

void PosSignInCheckingBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PosColors::surfaceAlt);
    p.drawRoundedRect(QRectF(rect()), kSignInBannerRadius, kSignInBannerRadius);
}
