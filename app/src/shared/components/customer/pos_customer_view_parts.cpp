/*
 * Supplies the widgets the customer panel is assembled from: tappable areas, styled labels,
 * dividers, tinted banners and a popover card. Colours are set through palettes or painted
 * directly, without style sheets. row() returns a Tappable with an empty horizontal layout that
 * the caller fills and may pass to PopoverCard::addRow(), which stacks rows under the card's
 * title.
 */
#include "shared/components/customer/pos_customer_view_parts.h"

#include "theme/pos_colors.h"
#include "theme/pos_layout.h"
#include "theme/pos_text.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pos_customer_parts {

namespace {

// Cuts the label's text to its width with an ellipsis; the full text stays its accessible name.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Only the painted string is cut, anew at each paint, so text() stays whole and a wider label
    // shows more again. It draws in the full rect(), so contents margins set on such a label do
    // not move its text.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), int(alignment()) | Qt::TextSingleLine, shown);
    }
    // QLabel's own minimum would hold the full width of the line. A minimum of 0 lets a layout
    // squeeze the label, which is what brings the ellipsis into play.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    QSize sizeHint() const override
    {
        // The spare pixel keeps a label at its hinted width wider than its text, so it is not cut:
        // an advance of 83 gives a hint of 84.
        return QSize(fontMetrics().horizontalAdvance(text()) + 1, QLabel::sizeHint().height());
    }
};

} // namespace

Tappable::Tappable(std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_StyledBackground, false);
    // Without an action the area shows no hand cursor and is skipped by the Tab key. The action is
    // fixed at construction, so this need not be revisited.
    if (m_action) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
}

void Tappable::mousePressEvent(QMouseEvent *event)
{
    if (!m_action) {
        event->accept(); // a row without an action swallows the tap
        return;
    }
    m_pressed = true;
    update();
    // Accepting makes this widget receive the matching release and keeps the press from travelling
    // up to the parent.
    event->accept();
}

void Tappable::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A release counts only after a press that began here.
    if (!m_action || !m_pressed) {
        return;
    }
    // State and repaint are settled before the action runs, because no member may be touched after
    // it.
    m_pressed = false;
    update();
    // Sliding off before letting go cancels the tap: on a 100 by 44 area a release at (99, 43)
    // still counts and one at (100, 43) does not.
    if (rect().contains(event->position().toPoint())) {
        // The action may destroy this widget: copy it first.
        const std::function<void()> action = m_action;
        action();
    }
}

void Tappable::paintEvent(QPaintEvent *)
{
    // Nothing is painted at rest, so the parent's background shows through.
    if (m_pressed) {
        QPainter p(this);
        p.fillRect(rect(), PosColors::surfaceAlt);
    }
}

QLabel *text(const QString &content, const PosTextStyle &style, const QString &name,
    QWidget *parent, bool elide)
{
    QLabel *label = elide ? new ElidedLabel(content, parent) : new QLabel(content, parent);
    label->setObjectName(name);
    label->setFont(style.font());
    QPalette look = label->palette();
    look.setColor(QPalette::WindowText, style.color());
    label->setPalette(look);
    // An elided label stays on one line, while the others wrap and grow in height.
    label->setWordWrap(!elide);
    // Keeps content that happens to look like markup, such as "<b>", as literal characters; QLabel
    // would otherwise detect and render it.
    label->setTextFormat(Qt::PlainText);
    if (elide) {
        label->setAccessibleName(content);
    }
    return label;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette look = line->palette();
    look.setColor(QPalette::Window, PosColors::line);
    line->setPalette(look);
    return line;
}

QWidget *banner(PosIcon icon, const QString &content, const QColor &foreground,
    const QColor &background, const QString &name, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setAutoFillBackground(true);
    QPalette look = box->palette();
    look.setColor(QPalette::Window, background);
    box->setPalette(look);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *mark = new QLabel(QString(PosIcons::glyph(icon)), box);
    mark->setFont(PosIcons::font(18));
    QPalette markLook = mark->palette();
    markLook.setColor(QPalette::WindowText, foreground);
    mark->setPalette(markLook);
    // Pinned to the top so the icon stays beside the first line when the text wraps.
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(text(content, PosText::body().withWeight(QFont::Medium).withColor(foreground),
                       name + QStringLiteral("Text"), box),
        1);
    return box;
}

PopoverCard::PopoverCard(const QString &title, const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    // The 1-px margin keeps the rows from painting over the border that paintEvent() draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto *heading = text(title.toUpper(), PosText::overline().withColor(PosColors::muted),
        name + QStringLiteral("Title"), this);
    // text() turned wrapping on for this label; the title is meant to stay on one line.
    heading->setWordWrap(false);
    heading->setContentsMargins(12, 10, 12, 8);
    column->addWidget(heading);
    column->addWidget(divider(this));
    m_rows = new QWidget(this); // after the header, so the tree reads top to bottom
    m_rows->setObjectName(name + QStringLiteral("Rows"));
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(m_rows);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(16, 24, 40, 40));
    setGraphicsEffect(shadow);
}

void PopoverCard::addRow(QWidget *row)
{
    auto *rows = static_cast<QVBoxLayout *>(m_rows->layout());
    // The count is tested before it goes up: the first row sees 0 and gets no divider, the second
    // sees 1 and gets one above it.
    if (m_count++ > 0) {
        rows->addWidget(divider(m_rows));
    }
    rows->addWidget(row);
}

void PopoverCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(card, PosColors::white);
    p.setPen(QPen(PosColors::line, 1));
    p.drawPath(card);
}

// Callers fill the row through its layout(), and some cast that to QHBoxLayout, so the layout type
// is part of what this function promises.
Tappable *row(std::function<void()> action, const QString &name, QWidget *parent)
{
    auto *r = new Tappable(std::move(action), parent);
    r->setObjectName(name);
    // A one-line row would otherwise be shorter than a finger.
    r->setMinimumHeight(PosLayout::kMinTouchTarget);
    auto *line = new QHBoxLayout(r);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(8);
    return r;
}

} // namespace pos_customer_parts
