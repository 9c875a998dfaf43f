#pragma once

#include "pages/create_order/menu/models/menu_view_models.h"
#include "shared/components/design/pos_accessible.h"
#include "pages/create_order/menu/pos_menu_parts.h"
#include "theme/pos_colors.h"
#include "theme/pos_layout.h"
#include "theme/pos_text.h"

#include <QWidget>

#include <optional>

// Glyphs of the kit's icon font the menu panels draw besides the kit's own icons.
namespace menu_glyph {
inline constexpr char16_t home = 0xE88A;
inline constexpr char16_t unfold = 0xE5D7;
inline constexpr char16_t snooze = 0xE046;
inline constexpr char16_t history = 0xE889;
inline constexpr char16_t checkCircle = 0xE86C;
inline constexpr char16_t starOutline = 0xE83A;
inline constexpr char16_t offerTag = 0xE54E;
inline constexpr char16_t chevronRight = 0xE5CC;
inline constexpr char16_t chevronLeft = 0xE5CB;
inline constexpr char16_t check = 0xE5CA;
inline constexpr char16_t add = 0xE145;
inline constexpr char16_t remove = 0xE15B;

// The glyph of an icon the menu records name; 0 for none.
char16_t of(PosMenuIcon icon);
void draw(QPainter &p, char16_t glyph, QPointF centre, qreal size, const QColor &colour);
} // namespace menu_glyph

// A one-line tag: the text in the tag style at weight 600 on the tone's fill.
class PosMiniTag : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT
public:
    PosMiniTag(const QString &text, PosStatusTone tone, qreal verticalPadding,
        std::optional<QColor> textColor = {}, QWidget *parent = nullptr);

    static PosTextStyle textStyle();
    static qreal heightFor(qreal verticalPadding);
    static qreal widthFor(const QString &text);
    // Draws a tag into the box (its text elided to the box's width).
    static void paint(QPainter &p, const QRectF &box, const QString &text, PosStatusTone tone,
        std::optional<QColor> textColor = {});

    QString text() const { return m_text; }
    PosStatusTone tone() const { return m_tone; }

    QAccessible::Role posAccessibleRole() const override { return QAccessible::StaticText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    PosStatusTone m_tone;
    qreal m_verticalPadding;
    std::optional<QColor> m_textColor;
};

// One menu tile. A tap calls onTap; a long press or a right click calls onHold. A disabled tile is
// drawn at 40 % opacity and takes neither.
class PosMenuTileView : public PosHoldable
{
    Q_OBJECT
public:
    PosMenuTileView(const PosLayout &layout, const PosMenuTile &tile, Action onTap,
        Action onHold, QWidget *parent = nullptr);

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
