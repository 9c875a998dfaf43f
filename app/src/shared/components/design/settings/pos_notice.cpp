/*
 * Shows a message in a row with an optional leading mark and an optional caption, coloured by its
 * tone. The constructor builds the whole row once and puts it in one of two frames: a dashed box
 * that paints itself, or a plain widget behind which paintEvent draws a rounded fill. Both frames
 * use the same padding and radius, so the variants line up.
 */
#include "shared/components/design/settings/pos_notice.h"

#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/settings/pos_dashed_box.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kNoticeRadius = 10;
constexpr int kNoticeSpinner = 14;
constexpr int kNoticeIcon = 16;
constexpr int kNoticeGap = 10;
const QMarginsF kNoticePadding(12, 10, 12, 10);

QLabel *noticeIcon(PosIcon icon, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(QString(PosIcons::glyph(icon)), parent);
    label->setObjectName(QStringLiteral("posNoticeIcon"));
    label->setFont(PosIcons::font(kNoticeIcon));
    label->setFixedSize(kNoticeIcon, kNoticeIcon);
    label->setAlignment(Qt::AlignCenter);
    // The glyph is text in an icon font, so its colour comes from the label's text colour.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

PosNotice::Colours PosNotice::colours(PosStatusTone tone)
{
    switch (tone) {
    case PosStatusTone::negative:
        return { QColor(0xFD, 0xF1, 0xF0), QColor(0xA3, 0x26, 0x1E) };
    case PosStatusTone::positive:
        return { QColor(0xE6, 0xF4, 0xEC), QColor(0x0A, 0x5A, 0x2F) };
    case PosStatusTone::attention:
        return { QColor(0xFF, 0xF4, 0xD6), QColor(0x8A, 0x5A, 0x00) };
    case PosStatusTone::info:
        return { QColor(0xED, 0xF3, 0xFC), QColor(0x1D, 0x4E, 0xD8) };
    // These two tones share the grey pair below, which also covers a value outside the
    // enumerators.
    case PosStatusTone::neutral:
    case PosStatusTone::deal:
        break;
    }
    return { QColor(0xEE, 0xF0, 0xF3), QColor(0x5B, 0x64, 0x70) };
}

PosIcon PosNotice::defaultIcon(PosStatusTone tone)
{
    switch (tone) {
    case PosStatusTone::negative:
        return PosIcon::errorCircle;
    case PosStatusTone::positive:
        return PosIcon::check;
    case PosStatusTone::attention:
        return PosIcon::warning;
    default:
        return PosIcon::infoOutline;
    }
}

PosNotice::PosNotice(const QString &message, PosStatusTone tone, Options options, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("posNotice"));
    // Maximum keeps a layout from stretching the notice higher than its content needs.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    const Colours c = colours(tone);
    auto *outer = new QVBoxLayout(this);
    const QMarginsF &m = m_options.margin;
    outer->setContentsMargins(
        qRound(m.left()), qRound(m.top()), qRound(m.right()), qRound(m.bottom()));
    // Created without a parent; whichever frame is chosen below takes it over.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setSpacing(kNoticeGap);
    // Busy wins over the icon and also applies to a dashed notice. A dashed notice that is not
    // busy gets no mark, even if an icon was given.
    if (m_options.busy) {
        m_mark = new PosSpinner(kNoticeSpinner, content, c.foreground);
        m_mark->setObjectName(QStringLiteral("posNoticeSpinner"));
    } else if (!m_options.dashed) {
        m_mark = noticeIcon(m_options.icon.value_or(defaultIcon(tone)), c.foreground, content);
    }
    if (m_mark) {
        row->addWidget(m_mark, 0, Qt::AlignVCenter);
    }
    // A dashed message keeps the caption style's own colour, so there the tone colours only the
    // spinner.
    const PosTextStyle style = m_options.dashed
        ? PosText::caption()
        : PosText::body().withWeight(500).withColor(c.foreground);
    m_message = posStyledLabel(message, style, content);
    m_message->setObjectName(QStringLiteral("posNoticeMessage"));
    m_message->setWordWrap(true);
    // The stretch gives the message the spare width, which pushes a caption to the end of the row.
    row->addWidget(m_message, 1);
    if (m_options.caption) {
        auto *caption = posStyledLabel(*m_options.caption, PosText::caption(), content);
        caption->setObjectName(QStringLiteral("posNoticeCaption"));
        row->addWidget(caption);
    }
    if (m_options.dashed) {
        // PosDashedBox already insets its child by the notice padding; margins here would count it
        // twice.
        row->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new PosDashedBox(content,
            { QColor(0xD0, 0xD5, 0xDD), QColor(0xFB, 0xFB, 0xFC), kNoticeRadius, kNoticePadding },
            this));
    } else {
        row->setContentsMargins(qRound(kNoticePadding.left()), qRound(kNoticePadding.top()),
            qRound(kNoticePadding.right()), qRound(kNoticePadding.bottom()));
        content->setParent(this);
        outer->addWidget(content);
    }
}

QString PosNotice::message() const
{
    // The label holds the only copy of the text.
    return m_message->text();
}

void PosNotice::paintEvent(QPaintEvent *)
{
    // The dashed box fills its own background, so a second fill here would show behind it.
    if (m_options.dashed) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colours(m_tone).background);
    const QMarginsF &m = m_options.margin;
    // The outer margin is taken off, as in the layout, so the fill covers the content's area and
    // the margin stays unpainted.
    p.drawRoundedRect(QRectF(rect()).marginsRemoved(m), kNoticeRadius, kNoticeRadius);
}
