/*
 * Draws the picker's tiles and puts them together into a sheet with tabs. One function maps an
 * option's flags to colours and text sizes, and the tile paints from that result afresh on each
 * paint. A grid of tiles becomes the body of a sheet frame, and an outer widget swaps that whole
 * frame for a new one when the tab changes. A tap travels from the tile through onSelect to the
 * dialog route, which closes with the tab and the option index.
 */
#include "shared/components/pos_touch_picker.h"

#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr qreal kPickerTileRadius = 12;
constexpr qreal kLargeTile = 64;
const QColor kDashedOutline = QColor::fromRgba(0xFFC9CFD8);
} // namespace

// The order of the tests is the precedence: disabled beats selected, and selected beats tone. A
// dashed option ignores its tone; it stays dashed when disabled but gets a solid outline when
// selected. Only disabled, selected and solid neutral tiles take the larger text of a large tile.
PosPickerTileLook posPickerTileLook(const PosPickerOption &o, bool large)
{
    const qreal big = large ? 18 : 15;
    if (o.disabled) {
        return { PosColors::surface, PosColors::line, 1, PosColors::faint, 600, big, o.dashed };
    }
    if (o.selected) {
        return { PosColors::primaryWash, PosColors::primary, 2, PosColors::primary, 700, big,
            false };
    }
    if (!o.dashed && o.tone == PosPickerTone::primary) {
        return { PosColors::primarySoft, PosColors::primaryLine, 1, PosColors::primaryDark, 700, 15,
            false };
    }
    if (!o.dashed && o.tone == PosPickerTone::danger) {
        return { PosColors::dangerSoft, PosColors::dangerLine, 1, PosColors::dangerDark, 700, 15,
            false };
    }
    if (!o.dashed) {
        return { PosColors::white, PosColors::line, 1, PosColors::ink, large ? 600 : 500, big,
            false };
    }
    return { PosColors::white, kDashedOutline, 1, PosColors::muted, 600, 15, true };
}

PosPickerTile::PosPickerTile(PosPickerOption option, qreal height, QWidget *parent)
    : PosPressable(parent)
    , m_option(std::move(option))
    , m_height(height)
{
    setAccessibleName(m_option.label);
    setFixedHeight(static_cast<int>(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PosPickerTile::posAccessibleState(QAccessible::State &state) const
{
    PosPressable::posAccessibleState(state);
    state.selected = m_option.selected;
    state.checkable = true;
    state.checked = m_option.selected;
}

void PosPickerTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PosPickerTileLook look = posPickerTileLook(m_option, m_height >= kLargeTile);
    const qreal w = look.outlineWidth;
    // The pen straddles the path, so half its width is taken off each side to keep the outline
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, kPickerTileRadius, kPickerTileRadius);
    p.fillPath(shape, look.fill);
    QPen pen(look.outline, w);
    if (look.dashedOutline) {
        // Qt measures dashes in pen widths, hence the division.
        pen.setDashPattern({ 4.0 / w, 3.0 / w }); // 4 px strokes, 3 px gaps
    }
    p.setPen(pen);
    p.drawPath(shape);
    const PosTextStyle label = PosText::label().withSize(look.textSize).withWeight(look.weight);
    if (m_option.caption.isEmpty()) {
        pos_paint::drawText(p, label, QRectF(rect()).adjusted(6, 0, -6, 0), m_option.label,
            Qt::AlignCenter, 1, look.text);
    } else {
        const PosTextStyle caption = PosText::caption().withSize(10).withWeight(600);
        const qreal block = label.lineHeight() + caption.lineHeight();
        // Centres label and caption as one block: with line heights 22 and 14 in a tile 64 high,
        // the block is 36 and starts at 14.
        const qreal top = (height() - block) / 2;
        pos_paint::drawText(p, label, QRectF(6, top, width() - 12, label.lineHeight()),
            m_option.label, Qt::AlignCenter, 1, look.text);
        pos_paint::drawText(p, caption,
            QRectF(6, top + label.lineHeight(), width() - 12, caption.lineHeight()),
            m_option.caption, Qt::AlignCenter, 1, look.text);
    }
    paintPressFeedback(p, shape, look.text);
}

namespace {
PosSheetFrameInputs pickerInputs(const PosTouchPickerViewInputs &in)
{
    PosSheetFrameInputs frame;
    frame.title = in.title;
    frame.subtitle = in.subtitle;
    frame.onClose = in.onClose;
    frame.tabs = in.tabs;
    frame.selectedTab = in.selectedTab;
    frame.onTab = in.onTab;
    frame.footerHint = in.footerHint;
    // Made without a parent, because this runs while the frame's constructor arguments are still
    // being prepared.
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    const int spacing = in.tileHeight >= kLargeTile ? 10 : 8;
    grid->setSpacing(spacing);
    // At least one column, since the tile positions below divide by it.
    const int columns = std::max(1, in.columns);
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c, 1);
    }
    for (int i = 0; i < in.options.size(); ++i) {
        auto *tile = new PosPickerTile(in.options[i], in.tileHeight, body);
        tile->setObjectName(QStringLiteral("pickerTile_%1").arg(i));
        // The callback is copied into the lambda, as the inputs it comes from are gone once the
        // view is constructed.
        QObject::connect(tile, &PosPressable::clicked, tile, [onSelect = in.onSelect, i] {
            if (onSelect) {
                onSelect(i);
            }
        });
        grid->addWidget(tile, i / columns, i % columns);
    }
    frame.body = body;
    return frame;
}
} // namespace

PosTouchPickerView::PosTouchPickerView(PosTouchPickerViewInputs inputs, QWidget *parent)
    : PosSheetFrame(pickerInputs(inputs), parent)
{ }

PosPickerTile *PosTouchPickerView::tile(int index) const
{
    return findChild<PosPickerTile *>(QStringLiteral("pickerTile_%1").arg(index));
}

PosTouchPickerSheet::PosTouchPickerSheet(
    PosDialogRoute *route, PosTouchPickerViewInputs base, OptionsForTab options, int initialTab)
    : m_route(route)
    , m_base(std::move(base))
    , m_options(std::move(options))
    , m_tab(initialTab)
{
    setObjectName(QStringLiteral("posTouchPicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout set above, and calls the options callback right away, so that must not be
    // empty.
    rebuild();
}

void PosTouchPickerSheet::selectTab(int tab)
{
    m_tab = tab;
    rebuild();
}

void PosTouchPickerSheet::rebuild()
{
    // Starts from the unchanged base each time; the options, the selected tab and the three
    // callbacks are replaced below.
    PosTouchPickerViewInputs in = m_base;
    in.options = m_options(m_tab);
    in.selectedTab = m_tab;
    // The third tile of the second tab closes the route with QPoint(1, 2).
    in.onSelect = [this](int index) { m_route->close(QVariant(QPoint(m_tab, index))); };
    in.onClose = [this] { m_route->close(); };
    in.onTab = [this](int tab) {
        // Rebuilding deletes the pressed tab, so do it once its press has finished.
        QMetaObject::invokeMethod(
            this, [this, tab] { selectTab(tab); }, Qt::QueuedConnection);
    };
    // The old view lives on until the event loop deletes it; hiding it first keeps it from taking
    // room in the layout beside the new one.
    if (m_view != nullptr) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = new PosTouchPickerView(in, this);
    layout()->addWidget(m_view);
    m_view->show();
}
