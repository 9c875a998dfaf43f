/*
 * Draws the deal-building screen from a model: a rail of numbered step cards with a cancel button,
 * and beside it the breadcrumbs, title, choice tiles and footer. setContent stores the layout and
 * the model first and then rebuilds everything, because the build methods read those members. Taps
 * leave through the model's callbacks; the view does not change the model itself, so a new state
 * appears with the next setContent.
 */
#include "shared/components/menu/pos_deal_builder_view.h"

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
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace pos_menu_look;

// One step card: a badge (a check when done, else the step's number), the title, the detail and,
// on a finished step that can be reopened, a "Change" link.
class StepCard : public QWidget
{
public:
    // Only the number and the state are kept, because paintEvent needs them again. The texts and
    // the Change button are child widgets laid out beside the painted badge.
    StepCard(int number, const PosDealStep &step, QWidget *parent)
        : QWidget(parent)
        , m_number(number)
        , m_state(step.state)
    {
        setObjectName(QStringLiteral("dealStep"));
        setAccessibleName(stepAccessibleLabel(number, step));
        auto *row = new QHBoxLayout(this);
        // The left margin, 10 + 24 + 10 = 44, keeps child widgets out of the column where
        // paintEvent draws the badge.
        row->setContentsMargins(10 + kBadge + 10, 10, 10, 10);
        row->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const bool pending = m_state == PosDealStepState::pending;
        auto *title = new MenuText(step.title,
            PosText::label().withWeight(600).withColor(pending ? PosColors::faint : PosColors::ink),
            1, this);
        title->setObjectName(QStringLiteral("dealStepTitle"));
        texts->addWidget(title);
        if (step.detail) {
            PosTextStyle style = PosText::caption();
            if (m_state == PosDealStepState::active) {
                style = style.withWeight(500).withColor(PosColors::deal);
            } else if (pending) {
                style = style.withColor(PosColors::faint);
            }
            auto *detail = new MenuText(*step.detail, style, 2, this);
            detail->setObjectName(QStringLiteral("dealStepDetail"));
            texts->addWidget(detail);
        }
        row->addLayout(texts, 1);
        if (stepOffersChange(step)) {
            auto *change = new MenuButton(0, QStringLiteral("Change"), 28, step.onChange, this);
            MenuButton::Look look;
            look.fill = Qt::transparent;
            look.border = Qt::transparent;
            look.borderWidth = 0;
            look.foreground = PosColors::primary;
            look.style = PosText::meta().withWeight(600);
            change->setLook(look);
            change->setAccessibleName(QStringLiteral("Change ") + step.title);
            change->setObjectName(QStringLiteral("dealStepChange"));
            row->addWidget(change, 0, Qt::AlignVCenter);
        }
        // A single line of text can be shorter than the badge; a height of 44 keeps the badge
        // whole, with 10 above and below.
        setMinimumHeight(10 + kBadge + 10);
    }

    PosDealStepState state() const { return m_state; }

protected:
    static constexpr int kBadge = 24;

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline is drawn first and the badge over it. Each inset is half the pen's width,
        // 0.5 for 1 and 1 for 2, because a stroke is centred on its path and would otherwise be
        // cut off at the widget's edge.
        switch (m_state) {
        case PosDealStepState::done:
            p.setPen(QPen(PosColors::line, 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            break;
        case PosDealStepState::active:
            p.setPen(QPen(PosColors::deal, 2));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
            break;
        case PosDealStepState::pending:
            p.setPen(QPen(PosColors::surfaceAlt.darker(104), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            break;
        }
        const QRectF badge(10, 10, kBadge, kBadge);
        const QString number = QString::number(m_number);
        const PosTextStyle digits = PosText::meta().withWeight(700);
        switch (m_state) {
        case PosDealStepState::done:
            p.setPen(Qt::NoPen);
            p.setBrush(PosColors::primary);
            p.drawEllipse(badge);
            menu_glyph::draw(p, menu_glyph::check, badge.center(), 16, Qt::white);
            break;
        case PosDealStepState::active:
            p.setPen(Qt::NoPen);
            p.setBrush(PosColors::deal);
            p.drawEllipse(badge);
            pos_paint::drawText(p, digits, badge, number, Qt::AlignCenter, 1, Qt::white);
            break;
        case PosDealStepState::pending:
            p.setPen(QPen(PosColors::faint, 1.5));
            p.setBrush(Qt::NoBrush);
            // Inset by half of the 1.5 pen, so the ring is as large on the outside as the filled
            // badges.
            p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
            pos_paint::drawText(p, digits, badge, number, Qt::AlignCenter, 1, PosColors::faint);
            break;
        }
    }

private:
    int m_number;
    PosDealStepState m_state;
};

} // namespace

PosDealBuilderView::PosDealBuilderView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dealBuilderView"));
    new TouchScrollRouter(this);
    auto *frame = new QHBoxLayout(this);
    // One pixel stays free on each side so that the body does not cover the border drawn in
    // paintEvent.
    frame->setContentsMargins(1, 1, 1, 1);
    frame->setSpacing(0);
}

void PosDealBuilderView::setContent(const PosLayout &layout, const PosDealBuilderModel &model)
{
    m_layout = layout;
    m_model = model;
    view_rebuild::retire(m_body);
    // The old grid belongs to the body just retired, so the pointer must not outlast it.
    // buildContent sets it again only when there are tiles; otherwise it stays null.
    m_grid = nullptr;
    QWidget *rail = buildRail();
    QWidget *content = buildContent();
    m_body = menuBody(this, rail, content);
}

QWidget *PosDealBuilderView::buildRail()
{
    const bool isCompact = compact(m_layout);
    const bool regularTall = !dense(m_layout);
    auto *rail = new QWidget;
    rail->setObjectName(QStringLiteral("dealRail"));
    rail->setFixedWidth(isCompact ? 200 : 260);
    // A plain QWidget does not fill its own background; the Window colour shows only once
    // auto-fill is turned on.
    QPalette palette = rail->palette();
    palette.setColor(QPalette::Window, PosColors::surface);
    rail->setPalette(palette);
    rail->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(rail);
    column->setContentsMargins(12, 14, 12, 12);
    column->setSpacing(4);
    // Created without a parent: adding it to the rail's layout makes the rail its owner, as for
    // the other widgets added to this column.
    auto *overline
        = new MenuText(QStringLiteral("DEAL"), PosText::overline().withColor(PosColors::deal), 1);
    column->addWidget(overline);
    auto *name
        = new MenuText(m_model.dealName, PosText::heading().withSize(regularTall ? 16 : 15), 1);
    name->setObjectName(QStringLiteral("dealName"));
    column->addWidget(name);
    if (m_model.dealNote) {
        auto *note = new MenuText(*m_model.dealNote, PosText::caption(), 2);
        note->setObjectName(QStringLiteral("dealNote"));
        column->addWidget(note);
    }
    column->addSpacing(8);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dealSteps"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fits the cards to the viewport's width, which matters because with the horizontal bar off
    // there is no bar to reach anything wider.
    scroll->setWidgetResizable(true);
    auto *cards = new QWidget;
    auto *list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    for (int i = 0; i < m_model.steps.size(); ++i) {
        list->addWidget(new StepCard(i + 1, m_model.steps.at(i), cards));
    }
    // Takes up the spare height, so a few cards stay packed at the top instead of spreading down
    // the rail.
    list->addStretch(1);
    scroll->setWidget(cards);
    // Must follow setWidget, which turns auto-fill on for the widget it is given. With it off here
    // and on the viewport, the rail's surface colour shows between the cards.
    cards->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addSpacing(8);
    auto *cancel = new MenuButton(
        0, QStringLiteral("Cancel deal"), regularTall ? 44 : 40, m_model.onCancel, rail);
    MenuButton::Look look;
    look.border = PosColors::line;
    look.foreground = PosColors::danger;
    look.style = PosText::label().withWeight(600);
    cancel->setLook(look);
    cancel->setObjectName(QStringLiteral("dealCancel"));
    column->addWidget(cancel);
    return rail;
}

QWidget *PosDealBuilderView::buildContent()
{
    const bool isDense = dense(m_layout);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int margin = isDense ? 12 : 16;
    column->setContentsMargins(margin, margin, margin, isDense ? 8 : 12);
    column->setSpacing(isDense ? 6 : 8);
    // Without breadcrumbs no strip is added at all, so the title moves up to the top margin.
    if (!m_model.breadcrumbs.isEmpty()) {
        CrumbStyle style;
        style.height = isDense ? 20 : 24;
        style.style = PosText::body().withWeight(500);
        style.chevronSeparators = true;
        style.currentWeight = 600;
        column->addWidget(new MenuCrumbStrip(m_model.breadcrumbs, style, content));
    }
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *title = new MenuText(m_model.title, PosText::display().withSize(isDense ? 15 : 18), 1);
    title->setObjectName(QStringLiteral("dealTitle"));
    titleRow->addWidget(title);
    if (m_model.hint) {
        auto *hint = new MenuText(*m_model.hint,
            PosText::body().withSize(isDense ? 12 : 13).withColor(PosColors::muted), 1);
        hint->setObjectName(QStringLiteral("dealHint"));
        titleRow->addWidget(hint);
    }
    // Absorbs the rest of the row, which keeps the title and the hint together at its start.
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    if (m_model.tiles.isEmpty()) {
        auto *empty
            = new MenuText(m_model.emptyText, PosText::label().withColor(PosColors::muted), 2);
        empty->setObjectName(QStringLiteral("dealEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        // The two stretches share the free height, which centres the text and keeps the footer at
        // the bottom.
        column->addStretch(1);
        column->addWidget(empty);
        column->addStretch(1);
    } else {
        m_grid = new PosLazyList(content);
        m_grid->setObjectName(QStringLiteral("dealGrid"));
        const qreal gap = isDense ? 8 : 12;
        const qreal height = isDense ? m_layout.itemTileHeight() : 96;
        // Copies for the row builder, which is handed to the list and can run after this method
        // has returned. Captured by value, they do not depend on m_model or m_layout, which the
        // next setContent replaces. Copying a QList is cheap: the data is shared until one side
        // changes it.
        const QList<PosMenuTile> tiles = m_model.tiles;
        const PosLayout layout = m_layout;
        const MenuIdAction onTap = m_model.onTileTap;
        auto build = [tiles, layout, onTap, gap](int row) -> QWidget * {
            auto *cells = new PosGridRow(kColumns, gap);
            // The last row can be short: with 3 columns and 7 tiles, row 2 starts at 6 and ends at
            // min(7, 9) = 7, so it gets one cell. Without the limit, the loop would ask for tiles
            // past the end of the list.
            const int end = std::min<int>(int(tiles.size()), (row + 1) * kColumns);
            for (int i = row * kColumns; i < end; ++i) {
                const PosMenuTile &tile = tiles.at(i);
                PosHoldable::Action tap;
                // Without a handler the tap stays empty, so the tile is not given an action that
                // would call nothing. The id is copied because the tap can come long after this
                // loop.
                if (onTap) {
                    tap = [onTap, id = tile.id] { onTap(id); };
                }
                // Choices report taps only: a hold means nothing while a deal is built.
                cells->addCell(new PosMenuTileView(layout, tile, tap, {}));
            }
            return cells;
        };
        m_grid->setItems(posGridRowHeights(int(tiles.size()), kColumns, height), gap, 0, build);
        column->addWidget(m_grid, 1);
    }
    column->addWidget(menuDivider(Qt::Horizontal, content));
    column->addWidget(buildFooter());
    return content;
}

QWidget *PosDealBuilderView::buildFooter()
{
    const bool isDense = dense(m_layout);
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("dealFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(10);
    // The button depends on the handler, not on the label: without onBack there is none, and with
    // onBack but no backLabel it reads "Back".
    if (m_model.onBack) {
        auto *back = new MenuButton(menu_glyph::chevronLeft,
            m_model.backLabel.value_or(QStringLiteral("Back")), isDense ? 40 : 48, m_model.onBack,
            footer);
        MenuButton::Look look;
        look.border = PosColors::line;
        look.foreground = PosColors::ink;
        back->setLook(look);
        back->setObjectName(QStringLiteral("dealBack"));
        row->addWidget(back);
    }
    // The progress line takes the whole width beside Back (two lines at most), so it is read
    // in full rather than cut while half the footer stays empty.
    auto *progress
        = new MenuText(m_model.footerText, PosText::meta().withColor(PosColors::muted), 2, footer);
    progress->setObjectName(QStringLiteral("dealProgress"));
    progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The same height as the Back button, so the footer does not change size when that button
    // comes or goes.
    progress->setFixedHeight(isDense ? 40 : 48);
    row->addWidget(progress, 1);
    return footer;
}

// Paints the white rounded card behind the body, whose widgets are drawn on top of it. The
// half-pixel inset keeps the 1 pixel border inside the widget.
void PosDealBuilderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PosColors::line, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
