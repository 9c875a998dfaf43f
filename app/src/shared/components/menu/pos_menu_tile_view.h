#pragma once

#include "shared/components/menu/menu_glyphs.h"
#include "shared/components/menu/models/menu_view_models.h"
#include "shared/components/menu/pos_holdable.h"
#include "shared/components/menu/pos_mini_tag.h"
#include "theme/pos_layout.h"

#include <optional>

// One menu tile. A tap calls onTap; a long press or a right click calls onHold. A disabled tile is
// drawn at 40 % opacity and takes neither.
class PosMenuTileView : public PosHoldable
{
    Q_OBJECT
public:
    PosMenuTileView(const PosLayout &layout, const PosMenuTile &tile, Action onTap, Action onHold,
        QWidget *parent = nullptr);

    const PosMenuTile &tile() const { return m_tile; }
    // The second line as drawn: the snoozed label, else the subtitle (shortened in the compact
    // tier); none when nothing is drawn there.
    std::optional<QString> bottomLine() const;
    // Which marker sits at the right of the bottom line.
    enum class Marker { none, chevron, check };
    Marker marker() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCategory(QPainter &p, const QRectF &box);
    void paintItem(QPainter &p, const QRectF &box);

    PosLayout m_layout;
    PosMenuTile m_tile;
};
