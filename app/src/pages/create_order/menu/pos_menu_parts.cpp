/*
 * Draws and handles the small pieces the menu is built from: a surface that tells a tap from a
 * hold, text that is cut to fit, a button, a scrolling row of crumbs and a divider. The text and
 * the button measure and paint with the same pos_paint helpers, so the sizes they ask for match
 * what they draw. The crumb strip is put together from those two. Presses run through
 * PosPressable, whose clicked signal triggers the stored action. The hold delay is the one setting
 * shared by all holdable surfaces.
 */
#include "pages/create_order/menu/pos_menu_parts.h"

#include "pages/create_order/menu/pos_menu_tile_view.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScroller>

#include <cmath>

namespace {
// Milliseconds. Read at each press, so a new value applies from the next press on and leaves a
// running timer alone.
int gHoldDelayMs = 500;
} // namespace

int PosHoldable::holdDelayMs()
{
    return gHoldDelayMs;
}

void PosHoldable::setHoldDelayMs(int ms)
{
    gHoldDelayMs = ms;
}

PosHoldable::PosHoldable(Action onTap, Action onHold, QWidget *parent)
    : PosPressable(parent)
    , m_onTap(std::move(onTap))
    , m_onHold(std::move(onHold))
{
    connect(this, &PosPressable::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
}

void PosHoldable::mousePressEvent(QMouseEvent *event)
{
    // A right press holds at once and never reaches the base class, so no press feedback starts
    // and no tap follows.
    if (event->button() == Qt::RightButton) {
        if (canPress()) {
            hold();
        }
        event->accept();
        return;
    }
    PosPressable::mousePressEvent(event);
    // Without a hold action no timer runs, and a long press still counts as a tap.
    if (event->button() == Qt::LeftButton && canPress() && m_onHold) {
        m_heldDown = false;
        // Made at the first press that needs it, then restarted for later ones, so the timeout is
        // connected only once.
        if (!m_holdTimer) {
            m_holdTimer = new QTimer(this);
            m_holdTimer->setSingleShot(true);
            connect(m_holdTimer, &QTimer::timeout, this, [this] {
                m_heldDown = true;
                hold();
            });
        }
        m_holdTimer->start(gHoldDelayMs);
    }
}

void PosHoldable::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing before the delay cancels the hold. With 500 ms, letting go after 300 stops the
    // timer and the base class sees a normal release; after 700 the hold has already run, and the
    // branch below takes the release.
    if (m_holdTimer) {
        m_holdTimer->stop();
    }
    if (m_heldDown && event->button() == Qt::LeftButton) {
        // The press became a hold: let the surface end its feedback without counting a tap.
        m_heldDown = false;
        // Widget coordinates start at (0, 0), so this point is always outside, whatever the size.
        // Passing the release on is still needed, or the base class would stay pressed.
        QMouseEvent outside(event->type(), QPointF(-1, -1), event->globalPosition(),
            event->button(), event->buttons(), event->modifiers());
        PosPressable::mouseReleaseEvent(&outside);
        event->accept();
        return;
    }
    PosPressable::mouseReleaseEvent(event);
}

void PosHoldable::contextMenuEvent(QContextMenuEvent *event)
{
    // The right click itself is the hold; a keyboard's menu key holds too.
    if (event->reason() == QContextMenuEvent::Keyboard && canPress()) {
        // Limited to the keyboard because a right click brings a mouse press as well as this
        // event; holding for both would run the action twice.
        hold();
    }
    event->accept();
}

void PosHoldable::hold()
{
    if (m_onHold) {
        m_onHold();
    }
}

// At least one line is kept, even for a limit of zero or less. Only text of several lines makes
// its height depend on the width; a single line has the fixed height of its size hint.
MenuText::MenuText(const QString &text, const PosTextStyle &style, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_maxLines(std::max(1, maxLines))
{
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
}

void MenuText::setStrikeOut(bool strike)
{
    m_strikeOut = strike;
    update();
}

// Worked out from the current width on each call, so the result changes with a resize and means
// little before the first layout.
QStringList MenuText::shownLines() const
{
    return pos_paint::layoutLines(m_style, m_text, width(), m_maxLines);
}

bool MenuText::isElided() const
{
    const QStringList lines = shownLines();
    // A closing ellipsis counts as a cut only if the text does not end in one itself.
    return !lines.isEmpty() && lines.last().endsWith(QChar(0x2026))
        && !m_text.endsWith(QChar(0x2026));
}

QSize MenuText::sizeHint() const
{
    // Rounded up, since a width of 80.2 cut to 80 would be too narrow and elide text that should
    // fit.
    const int w = int(std::ceil(pos_paint::textWidth(m_style, m_text)));
    return QSize(w, int(std::ceil(m_style.lineHeight())));
}

QSize MenuText::minimumSizeHint() const
{
    // No minimum width, so a layout may squeeze the text and painting shortens it.
    return QSize(0, int(std::ceil(m_style.lineHeight())));
}

int MenuText::heightForWidth(int width) const
{
    return int(std::ceil(pos_paint::textHeight(m_style, m_text, width, m_maxLines)));
}

void MenuText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    pos_paint::drawText(p, m_style, QRectF(rect()), m_text, m_align, m_maxLines);
    if (m_strikeOut) {
        const QStringList lines = shownLines();
        if (!lines.isEmpty()) {
            // The stroke ends with the text instead of crossing the whole widget, and stops at the
            // edge when the text is wider.
            const qreal w = std::min<qreal>(width(), pos_paint::textWidth(m_style, lines.first()));
            const qreal y = height() / 2.0;
            p.setPen(QPen(m_style.color(), 1));
            p.drawLine(QPointF(0, y), QPointF(w, y));
        }
    }
}

MenuButton::MenuButton(char16_t glyph, const QString &label, qreal height,
    std::function<void()> action, QWidget *parent)
    : PosPressable(parent)
    , m_glyph(glyph)
    , m_label(label)
    , m_height(height)
    , m_action(std::move(action))
{
    m_look.foreground = PosColors::ink;
    setAccessibleName(label);
    // A button without an action is disabled from the start, and paintEvent() then uses the
    // disabled colour.
    setEnabled(bool(m_action));
    setFixedHeight(int(std::lround(height)));
    connect(this, &PosPressable::clicked, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

void MenuButton::setLook(const Look &look)
{
    m_look = look;
    // The look includes the text style, which changes the label's width, so the layout has to ask
    // for the size again.
    updateGeometry();
    update();
}

void MenuButton::setIconOnly(bool iconOnly)
{
    m_iconOnly = iconOnly;
    updateGeometry();
}

QSize MenuButton::sizeHint() const
{
    if (m_iconOnly) {
        return QSize(int(m_height), int(m_height));
    }
    // 12 of padding on each side, the label, and 18 + 6 for an icon and its gap. A label 50.4 wide
    // gives 74.4, so 75, or 98.4, so 99, with an icon. paintEvent() uses the same numbers; change
    // them together.
    qreal w = 12 * 2 + pos_paint::textWidth(m_look.style, m_label);
    if (m_glyph) {
        w += 18 + 6;
    }
    return QSize(int(std::ceil(w)), int(m_height));
}

QSize MenuButton::minimumSizeHint() const
{
    // A labelled button may shrink to a square, with its text cut; an icon button keeps its full
    // size.
    return m_iconOnly ? sizeHint() : QSize(int(m_height), int(m_height));
}

void MenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen draws centred on its path, so half of the border would fall outside the widget without
    // this inset.
    const qreal half = m_look.borderWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(half, half, -half, -half);
    // Zero width needs its own case: Qt draws a pen of width 0 as a line one pixel wide, not as
    // nothing.
    p.setPen(m_look.border.alpha() == 0 || m_look.borderWidth <= 0
            ? QPen(Qt::NoPen)
            : QPen(m_look.border, m_look.borderWidth));
    p.setBrush(m_look.fill);
    p.drawRoundedRect(frame, m_look.radius, m_look.radius);
    const QColor fg = canPress() ? m_look.foreground : PosColors::disabled;
    const qreal iconSize = 18;
    if (m_iconOnly) {
        menu_glyph::draw(p, m_glyph, QRectF(rect()).center(), iconSize + 2, fg);
    } else {
        const qreal textW = pos_paint::textWidth(m_look.style, m_label);
        const qreal full = textW + (m_glyph ? iconSize + 6 : 0);
        // Centres icon and label together, but never closer than 12 to the left edge. For a
        // content width of 74.4, a button 120 wide starts at 22.8; one 80 wide would start at 2.8
        // and is moved to 12.
        qreal x = std::max<qreal>(12, (width() - full) / 2);
        if (m_glyph) {
            menu_glyph::draw(p, m_glyph, QPointF(x + iconSize / 2, height() / 2.0), iconSize, fg);
            x += iconSize + 6;
        }
        // The label gets what is left after the right padding: in the button 80 wide, x is 36
        // after the icon, leaving 32. The lower limit avoids a negative width in a very narrow
        // button.
        pos_paint::drawText(p, m_look.style, QRectF(x, 0, std::max<qreal>(0, width() - x - 12),
                                                 height()),
            m_label, Qt::AlignLeft | Qt::AlignVCenter, 1, fg);
    }
    // Painted last, so the feedback lies over fill, icon and label, and follows the rounded
    // corners.
    QPainterPath shape;
    shape.addRoundedRect(frame, m_look.radius, m_look.radius);
    paintPressFeedback(p, shape, PosColors::ink);
}

namespace {

// The "›" or chevron between two crumbs.
class CrumbSeparator : public QWidget
{
public:
    CrumbSeparator(bool chevron, qreal height, QWidget *parent)
        : QWidget(parent)
        , m_chevron(chevron)
    {
        setFixedSize(chevron ? 16 : 14, int(height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_chevron) {
            menu_glyph::draw(p, menu_glyph::chevronRight, QRectF(rect()).center(), 14,
                PosColors::faint);
        } else {
            pos_paint::drawText(p, PosText::label(), QRectF(rect()), QStringLiteral("›"),
                Qt::AlignCenter, 1, PosColors::faint);
        }
    }

private:
    bool m_chevron;
};

} // namespace

MenuCrumbStrip::MenuCrumbStrip(const QList<PosCrumb> &crumbs, const CrumbStyle &style,
    QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("crumbStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(int(style.height));
    // Lets the row fill a wide strip, where the stretch at its end keeps the crumbs to the left; a
    // row too long for the strip scrolls.
    setWidgetResizable(true);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    for (int i = 0; i < crumbs.size(); ++i) {
        const PosCrumb &crumb = crumbs.at(i);
        // Separators stand only between crumbs: three crumbs get two.
        if (i > 0) {
            line->addWidget(new CrumbSeparator(style.chevronSeparators, style.height, row));
        }
        const char16_t glyph = i == 0 && style.homeIconFirst ? menu_glyph::home : 0;
        // A crumb with an action becomes a button; one without is plain text in the style's
        // current weight, and shows no home icon even in first place.
        if (crumb.action) {
            auto *chip = new MenuButton(glyph, crumb.label, style.height - 2, crumb.action, row);
            MenuButton::Look look;
            look.fill = i == 0 && style.firstChipFilled ? PosColors::surfaceAlt
                                                        : QColor(Qt::transparent);
            look.border = Qt::transparent;
            look.borderWidth = 0;
            look.radius = 8;
            look.foreground = PosColors::muted;
            look.style = style.style;
            chip->setLook(look);
            chip->setObjectName(QStringLiteral("crumb"));
            line->addWidget(chip);
        } else {
            auto *text = new MenuText(crumb.label, style.style.withWeight(style.currentWeight).withColor(PosColors::ink), 1, row);
            text->setObjectName(QStringLiteral("crumb"));
            // MenuText has no minimum width of its own, so a full row would squeeze it to nothing
            // before scrolling. A label 180 wide keeps 180; one 400 wide may shrink to 240 and is
            // elided.
            text->setMinimumWidth(std::min(text->sizeHint().width(), 240));
            line->addWidget(text);
        }
    }
    line->addStretch(1);
    setWidget(row);
    viewport()->setAutoFillBackground(false);
    // Repeated because setWidget() turns the background fill on, which would hide what lies behind
    // the strip.
    row->setAutoFillBackground(false);
    // With both scroll bars off, dragging by touch is how crumbs beyond the edge are reached.
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
}

QWidget *menuDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    // The line is nothing but its background, so without the fill the palette colour would not be
    // painted.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, PosColors::line);
    line->setPalette(palette);
    // The orientation is that of the line itself: a horizontal one is 1 high and takes its length
    // from the layout.
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}
