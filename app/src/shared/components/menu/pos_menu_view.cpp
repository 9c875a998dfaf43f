/*
 * Builds the menu panel from a model: a scrolling rail of categories on the left, and on the right
 * the crumbs, title, tile grid and footer. Each setContent call stores the model, retires the old
 * widgets and builds new ones, so no widget is updated in place. Taps travel back through the
 * model's callbacks, which the entries and tiles call with their own id. The dense rule is worked
 * out again in each build method and picks the smaller sizes and shorter labels.
 */
#include "shared/components/menu/pos_menu_view.h"

#include "shared/components/design/pos_pressable.h"
#include "shared/components/menu/pos_lazy_list.h"
#include "shared/components/menu/pos_menu_look.h"
#include "shared/components/menu/pos_menu_parts.h"
#include "shared/components/menu/pos_menu_tile_view.h"
#include "shared/components/menu/touch_scroll_router.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace pos_menu_look;

// The brand card at the top of the rail; a button only when the brand can be switched.
class BrandCard : public PosPressable
{
public:
    // Without an action the card is disabled and nothing is connected. The click handler reads the
    // action from the card's own copy of the brand, since the constructor's argument may be gone
    // by then.
    BrandCard(const PosRailBrand &brand, qreal height, QWidget *parent)
        : PosPressable(parent)
        , m_brand(brand)
    {
        setObjectName(QStringLiteral("menuBrand"));
        setAccessibleName(QStringLiteral("Brand ") + brand.label);
        setFixedHeight(int(height));
        setEnabled(bool(brand.action));
        if (brand.action) {
            connect(this, &PosPressable::clicked, this, [this] { m_brand.action(); });
        }
    }

    QString initial() const { return brandInitial(m_brand.label); }
    bool showsUnfold() const { return bool(m_brand.action); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The badge is 26 px at both heights the rail uses, 38 and 44, and shrinks only on a card
        // lower than 38 so that 6 px stay free above and below.
        const qreal badge = std::min<qreal>(26, height() - 12);
        const QRectF square(6, (height() - badge) / 2, badge, badge);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_brand.color));
        p.drawRoundedRect(square, 6, 6);
        pos_paint::drawText(
            p, PosText::label().withWeight(700), square, initial(), Qt::AlignCenter, 1, Qt::white);
        const qreal left = square.right() + 8;
        // The unfold icon is 18 px wide around width - 16, so it starts at width - 25. Ending the
        // label at width - 30 leaves 5 px between them.
        const qreal right = showsUnfold() ? width() - 30 : width() - 6;
        pos_paint::drawText(p, PosText::label().withWeight(700),
            QRectF(left, 0, std::max<qreal>(0, right - left), height()), m_brand.label);
        if (showsUnfold()) {
            menu_glyph::draw(
                p, menu_glyph::unfold, QPointF(width() - 16, height() / 2.0), 18, PosColors::muted);
        }
    }

private:
    PosRailBrand m_brand;
};

// One rail entry: its icon or a colour dot, the label and the count at the right.
class RailEntry : public PosPressable
{
public:
    // Takes two labels: the full one becomes the accessible name, and the shown one, which may be
    // shorter, is painted. An entry with neither glyph nor dot colour gets a faint dot. An empty
    // action leaves the entry disabled.
    RailEntry(char16_t glyph, std::optional<QColor> dot, const QString &label,
        const QString &shownLabel, bool selected, std::optional<int> count, qreal height,
        std::function<void()> action, QWidget *parent)
        : PosPressable(parent)
        , m_glyph(glyph)
        , m_dot(dot)
        , m_label(shownLabel)
        , m_selected(selected)
        , m_count(count)
        , m_action(std::move(action))
    {
        setObjectName(QStringLiteral("menuRailEntry"));
        setAccessibleName(label);
        setFixedHeight(int(height));
        setEnabled(bool(m_action));
        connect(this, &PosPressable::clicked, this, [this] {
            if (m_action) {
                m_action();
            }
        });
    }

    // Adds the selection to the base state; on screen it shows only as a card, a colour and a
    // heavier label, which a screen reader can't tell.
    void posAccessibleState(QAccessible::State &state) const override
    {
        PosPressable::posAccessibleState(state);
        state.selectable = true;
        state.selected = m_selected;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_selected) {
            // The shadow goes first so that the white card covers its inner part.
            pos_paint::drawShadow(p, frame, 10, { QColor(0, 0, 0, 20), QPointF(0, 1), 3, 0 });
            p.setPen(QPen(PosColors::line, 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(frame, 10, 10);
        }
        const QColor fg = m_selected ? PosColors::primary : PosColors::ink;
        qreal x = 12;
        if (m_glyph) {
            menu_glyph::draw(p, m_glyph, QPointF(x + 9, height() / 2.0), 18, fg);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(m_dot.value_or(PosColors::faint));
            // The 10 px dot starts 4 px in and so has its centre at x + 9, the same as the 18 px
            // icon. Entries with dots and entries with icons line up.
            p.drawRoundedRect(QRectF(x + 4, height() / 2.0 - 5, 10, 10), 3, 3);
        }
        // The label starts at 12 + 18 + 10 = 40 for every entry, whether it has an icon or a dot.
        x += 18 + 10;
        qreal right = width() - 10;
        if (m_count) {
            const QString count = QString::number(*m_count);
            const PosTextStyle style = PosText::meta();
            const qreal w = pos_paint::textWidth(style, count);
            pos_paint::drawText(p, style, QRectF(right - w, 0, w, height()), count,
                Qt::AlignRight | Qt::AlignVCenter);
            // The count is measured first and the label gets the rest. In an entry 200 wide with a
            // count 14 wide, the count covers 176 to 190 and the label must end at 168.
            right -= w + 8;
        }
        const PosTextStyle label = PosText::label().withWeight(m_selected ? 600 : 500);
        pos_paint::drawText(p, label, QRectF(x, 0, std::max<qreal>(0, right - x), height()),
            m_label, Qt::AlignLeft | Qt::AlignVCenter, 1, fg);
        QPainterPath shape;
        shape.addRoundedRect(frame, 10, 10);
        paintPressFeedback(p, shape, PosColors::ink);
    }

private:
    char16_t m_glyph;
    std::optional<QColor> m_dot;
    QString m_label;
    bool m_selected;
    std::optional<int> m_count;
    std::function<void()> m_action;
};

} // namespace

PosMenuView::PosMenuView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("menuView"));
    new TouchScrollRouter(this);
    auto *frame = new QHBoxLayout(this);
    // Leaves a 1 px edge free for the border that paintEvent draws; children would otherwise cover
    // it.
    frame->setContentsMargins(1, 1, 1, 1);
    frame->setSpacing(0);
}

// Replaces everything shown. The layout and model must be stored before the build methods run,
// because these read the members. m_grid is cleared since it pointed into the retired body, and
// buildContent sets it again only when there are tiles; it stays null for an empty menu.
void PosMenuView::setContent(const PosLayout &layout, const PosMenuGridModel &model)
{
    m_layout = layout;
    m_model = model;
    view_rebuild::retire(m_body);
    m_grid = nullptr;
    QWidget *rail = buildRail();
    QWidget *content = buildContent();
    m_body = menuBody(this, rail, content);
}

QWidget *PosMenuView::buildRail()
{
    const bool isDense = dense(m_layout);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("menuRail"));
    scroll->setFixedWidth(int(m_layout.railWidth()));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the column grow to the height of the viewport, so that the stretch at its end can keep
    // a short list of entries at the top.
    scroll->setWidgetResizable(true);
    auto *column = new QWidget;
    QPalette palette = column->palette();
    palette.setColor(QPalette::Window, PosColors::surface);
    column->setPalette(palette);
    // A plain widget does not paint its palette's window colour by itself; without this the
    // surface colour would not show.
    column->setAutoFillBackground(true);
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(8, 10, 8, 10);
    list->setSpacing(2);
    if (m_model.brand) {
        list->addWidget(new BrandCard(*m_model.brand, isDense ? 38 : 44, column));
        list->addSpacing(6);
    }
    const qreal entryHeight = isDense ? 40 : 44;
    // The dense rail paints just "All", while the accessible name keeps the full wording. No count
    // is passed, so the label may use the whole width.
    auto *all = new RailEntry(menu_glyph::home, std::nullopt, QStringLiteral("All categories"),
        isDense ? QStringLiteral("All") : QStringLiteral("All categories"), m_model.isHome,
        std::nullopt, entryHeight, m_model.onHome, column);
    all->setObjectName(QStringLiteral("menuAllCategories"));
    list->addWidget(all);
    for (const PosRailItem &item : std::as_const(m_model.rail)) {
        // Left empty when the model has no rail callback, which makes the entry disabled rather
        // than a button that does nothing.
        std::function<void()> tap;
        if (m_model.onRailTap) {
            // The callback and the id are copied into the closure, so it does not depend on the
            // loop variable or on m_model, which the next setContent overwrites.
            tap = [onTap = m_model.onRailTap, id = item.id] { onTap(id); };
        }
        list->addWidget(new RailEntry(menu_glyph::of(item.icon), usableColor(item.color),
            item.label, item.label, item.selected, item.count, entryHeight, tap, column));
    }
    list->addStretch(1);
    // Comes after the column has its layout and entries, as QScrollArea expects. The scroll area
    // owns the column from here on.
    scroll->setWidget(column);
    return scroll;
}

// Stacks the right side from top to bottom. Crumbs, note and footer take no space when the model
// has nothing for them, and the grid and the empty text exclude each other. The grid gets the only
// stretch in its case, so it takes the height that the other rows leave.
QWidget *PosMenuView::buildContent()
{
    const bool isDense = dense(m_layout);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int margin = isDense ? 12 : 16;
    column->setContentsMargins(margin, margin, margin, isDense ? 8 : 12);
    column->setSpacing(isDense ? 6 : 8);
    const qreal rowHeight = isDense ? 24 : 28;

    if (!m_model.breadcrumbs.isEmpty()) {
        CrumbStyle style;
        style.height = rowHeight;
        style.style = PosText::body().withWeight(500);
        style.firstChipFilled = true;
        column->addWidget(new MenuCrumbStrip(m_model.breadcrumbs, style, content));
    }

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *title = new MenuText(m_model.title, PosText::display().withSize(isDense ? 15 : 18), 1);
    title->setObjectName(QStringLiteral("menuTitle"));
    title->setFixedHeight(int(rowHeight));
    titleRow->addWidget(title, 0);
    auto *count = new MenuText(m_model.countLine, PosText::meta().withColor(PosColors::faint), 1);
    count->setObjectName(QStringLiteral("menuCount"));
    count->setFixedHeight(int(rowHeight));
    titleRow->addWidget(count, 0);
    titleRow->addStretch(1);
    if (m_model.snoozedLabel) {
        auto *snoozed = new MenuButton(
            menu_glyph::snooze, *m_model.snoozedLabel, rowHeight + 4, m_model.onSnoozed, content);
        MenuButton::Look look;
        // A transparent fill and border make the button look like plain muted text next to the
        // title.
        look.fill = Qt::transparent;
        look.border = Qt::transparent;
        look.borderWidth = 0;
        look.foreground = PosColors::muted;
        look.style = PosText::meta();
        snoozed->setLook(look);
        snoozed->setObjectName(QStringLiteral("menuSnoozed"));
        titleRow->addWidget(snoozed, 0);
    }
    // The title gives way first when the row runs short.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The title and count were made without a parent; adding the row to the column's layout puts
    // them under the content widget.
    column->addLayout(titleRow);

    if (m_model.noteLine) {
        auto *note = new MenuText(*m_model.noteLine, PosText::caption(), 2);
        note->setObjectName(QStringLiteral("menuNote"));
        column->addWidget(note);
    }

    if (m_model.tiles.isEmpty()) {
        auto *empty
            = new MenuText(m_model.emptyText, PosText::label().withColor(PosColors::muted), 2);
        empty->setObjectName(QStringLiteral("menuEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        // The equal stretches above and below centre the text in the free height.
        column->addStretch(1);
        column->addWidget(empty);
        column->addStretch(1);
    } else {
        m_grid = new PosLazyList(content);
        m_grid->setObjectName(QStringLiteral("menuGrid"));
        const qreal gap = isDense ? 8 : 12;
        // One height for the whole grid, so a single item among categories makes all rows use the
        // item height.
        const qreal height = tileHeight(m_layout, m_model.tiles);
        // The row builder captures copies of the tiles, layout and callbacks. It must not reach
        // into this view's members, because a row may be built after this method has returned.
        const QList<PosMenuTile> tiles = m_model.tiles;
        const PosLayout layout = m_layout;
        const MenuIdAction onTap = m_model.onTileTap;
        const MenuIdAction onHold = m_model.onTileLongPress;
        auto build = [tiles, layout, onTap, onHold, gap](int row) -> QWidget * {
            auto *cells = new PosGridRow(kColumns, gap);
            // The last row may be short. With 10 tiles and four columns, row 2 starts at 8 and its
            // end is the smaller of 10 and 12, so it gets two cells.
            const int end = std::min<int>(int(tiles.size()), (row + 1) * kColumns);
            for (int i = row * kColumns; i < end; ++i) {
                const PosMenuTile &tile = tiles.at(i);
                // Tap and hold stay empty when the model has no such callback, and the tile then
                // ignores that gesture.
                PosMenuTileView::Action tap;
                PosMenuTileView::Action hold;
                if (onTap) {
                    tap = [onTap, id = tile.id] { onTap(id); };
                }
                if (onHold) {
                    hold = [onHold, id = tile.id] { onHold(id); };
                }
                cells->addCell(new PosMenuTileView(layout, tile, tap, hold));
            }
            return cells;
        };
        // The heights are worked out from the number of tiles, the same column count the builder
        // uses; the two must agree, or the builder would be asked for rows that don't match the
        // tiles.
        m_grid->setItems(posGridRowHeights(int(tiles.size()), kColumns, height), gap, 0, build);
        column->addWidget(m_grid, 1);
    }

    // A disabled reason alone is enough for a footer, so the user can still read why the last
    // order can't be repeated. The divider is left out in the dense layout and on screens without
    // a way back.
    if (m_model.onBack || m_model.onRepeatLastOrder || m_model.repeatDisabledReason) {
        if (!isDense && m_model.onBack) {
            column->addWidget(menuDivider(Qt::Horizontal, content));
        }
        column->addWidget(buildFooter());
    }
    return content;
}

QWidget *PosMenuView::buildFooter()
{
    const bool isDense = dense(m_layout);
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("menuFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const qreal height = isDense ? 40 : 48;
    MenuButton::Look look;
    look.border = PosColors::line;
    look.foreground = PosColors::ink;
    // Back and "Repeat last order" share one place, and back wins when the model offers both. The
    // else branch relies on buildContent, which asks for a footer without a back action only when
    // there is a repeat action or a reason to show.
    if (m_model.onBack) {
        auto *back = new MenuButton(
            menu_glyph::chevronLeft, QStringLiteral("Back"), height, m_model.onBack, footer);
        back->setLook(look);
        back->setObjectName(QStringLiteral("menuBack"));
        row->addWidget(back);
    } else {
        auto *repeat = new MenuButton(menu_glyph::history, QStringLiteral("Repeat last order"),
            height, m_model.onRepeatLastOrder, footer);
        repeat->setLook(look);
        repeat->setObjectName(QStringLiteral("menuRepeat"));
        row->addWidget(repeat);
        if (m_model.repeatDisabledReason) {
            auto *hint = new MenuText(*m_model.repeatDisabledReason,
                PosText::caption().withColor(PosColors::faint), 1, footer);
            hint->setObjectName(QStringLiteral("menuRepeatHint"));
            // The reason takes a share of the spare width, so it can use the room beside the
            // button.
            row->addWidget(hint, 1);
        }
    }
    row->addStretch(1);
    // Repeats the crumbs as one line at the right, for example "Pizza › Vegan". It is plain text
    // and takes no taps.
    if (!m_model.breadcrumbs.isEmpty()) {
        QStringList labels;
        for (const PosCrumb &crumb : std::as_const(m_model.breadcrumbs)) {
            labels << crumb.label;
        }
        auto *trail = new MenuText(labels.join(QStringLiteral(" › ")),
            PosText::caption().withColor(PosColors::faint), 1, footer);
        trail->setObjectName(QStringLiteral("menuTrail"));
        trail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(trail, 1);
    }
    return footer;
}

// Draws the white rounded panel behind the children. The half pixel inset keeps the 1 px border
// sharp and within the margin set in the constructor.
void PosMenuView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PosColors::line, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
