#pragma once

#include "shared/components/menu/models/deal_builder_view_model.h"
#include "shared/components/menu/models/menu_view_models.h"
#include "theme/pos_colors.h"
#include "theme/pos_layout.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The rules the menu, options and deal builder panels draw by, kept apart from the widgets so they
// can be checked on their own.
namespace pos_menu_look {

// Smaller sizes and shorter labels: the compact tier, or a window under 800 high.
bool dense(const PosLayout &layout);
// The compact tier only.
bool compact(const PosLayout &layout);

// The colour when it can tint a tile or a dot: none when absent, under half opaque, or so light
// (relative luminance above 0.85) that it would read as white.
std::optional<QColor> usableColor(const std::optional<QColor> &colour);
std::optional<QColor> usableColor(const std::optional<ArgbColor> &colour);

// Row height of the grid: the category height when every tile is a category or a deal without a
// subtitle, the item height as soon as one tile is anything else.
qreal tileHeight(const PosLayout &layout, const QList<PosMenuTile> &tiles);

// "popular" anywhere (any case) is a deal badge, else "trending" a positive one, else attention.
PosStatusTone toneForBadge(const QString &badge);

// The brand badge's letter: the name's first character in upper case, "?" for an empty name.
QString brandInitial(const QString &name);

struct TileLook
{
    QColor fill;
    QColor border;
};
TileLook tileLook(const PosMenuTile &tile);

// The tile's second line as shown: in the compact tier only the part before the first " · ".
std::optional<QString> shownSubtitle(const PosMenuTile &tile, bool compactTier);
// The title, then ", " and the snoozed label, or the subtitle when there is no snoozed label.
QString tileAccessibleLabel(const PosMenuTile &tile);

// A tile of the category layout (categories, and deals without a subtitle are category-like only
// for the row height; they are drawn as items).
bool drawnAsCategory(const PosMenuTile &tile);

struct ToneColors
{
    QColor fill;
    QColor text;
};
ToneColors miniTagColors(PosStatusTone tone);

// Options panel.

// A group is unmet while it needs more values than are chosen.
bool unmet(const PosOptionGroup &group);
// "Required · 2" until the first choice, then "1 of 3" ("1 of ∞" without a maximum).
QString counter(const PosOptionGroup &group);
// "Required · choose 1", "Required · choose 1 to 3", "Optional · tap again to add another ·
// defaults are pre-selected".
QString hint(const PosOptionGroup &group);
// Index of the first unmet group, or -1.
int firstUnmet(const QList<PosOptionGroup> &groups);
int requiredLeft(const QList<PosOptionGroup> &groups);
// "1 required step left", "2 required steps left"; empty when nothing is left.
QString requiredStepsText(int left);
// "Choose a sauce to add" for the first unmet group; empty when none is unmet.
QString choosePrompt(const QList<PosOptionGroup> &groups);

enum class HintTone { optional, unmet, met };
HintTone hintTone(const PosOptionGroup &group);

struct ValueLook
{
    QColor fill;
    QColor border;
    qreal borderWidth;
};
ValueLook valueLook(const PosOptionValue &value);
bool valueMarked(const PosOptionValue &value); // announced as selected
// The bottom line of a multi-choice tile; none when it has nothing to say.
std::optional<QString> multiStatusLine(const PosOptionValue &value);
enum class ValueMarker { none, check, quantity };
ValueMarker multiMarker(const PosOptionValue &value);
QString singleAccessibleLabel(const PosOptionValue &value);
QString multiAccessibleLabel(const PosOptionValue &value);

// The add button shows a check when its label starts with "save" (any case), else a plus.
bool addShowsCheck(const QString &addLabel);
bool addEnabled(const PosOptionsModel &model);

// Deal builder.

// "Step 2, Drink, Cola, active".
QString stepAccessibleLabel(int number, const PosDealStep &step);
// Only a finished step with a change action offers "Change".
bool stepOffersChange(const PosDealStep &step);

} // namespace pos_menu_look
