#pragma once

#include "shared/components/menu/models/menu_view_models.h"

#include <QColor>
#include <QPointF>

class QPainter;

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
