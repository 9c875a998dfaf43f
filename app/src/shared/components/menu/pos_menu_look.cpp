/*
 * Turns the menu models into colours, texts, sizes and markers without touching a widget or
 * keeping state. Each function depends on its arguments alone, so a panel can call them in any
 * order and as often as it repaints. Several build on one another: the tile colours go through the
 * usable colour test, and the prompts, counts and hint tones for option groups all rest on the
 * same unmet test. Where states can overlap, such as snoozed and selected, the order of the checks
 * decides which one shows.
 */
#include "shared/components/menu/pos_menu_look.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pos_menu_look {

namespace {

// Undoes the sRGB transfer curve for one channel from 0 to 1: a straight line near black, a power
// curve above it.
double linearChannel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Green counts most, which is why
// pure yellow comes out at 0.9278 but pure red at 0.2126.
double relativeLuminance(const QColor &c)
{
    return 0.2126 * linearChannel(c.redF()) + 0.7152 * linearChannel(c.greenF())
        + 0.0722 * linearChannel(c.blueF());
}

// Shared by hint(), which joins its parts with it, and shownSubtitle(), which cuts at it. The
// spaces belong to the match, so a dot without them does not cut.
const QString kDot = QStringLiteral(" · ");

} // namespace

bool dense(const PosLayout &layout)
{
    return layout.tier() == PosTier::compact || layout.isShort();
}

bool compact(const PosLayout &layout)
{
    return layout.tier() == PosTier::compact;
}

std::optional<QColor> usableColor(const std::optional<QColor> &colour)
{
    // The empty check must come first because the later tests read the value. Both limits are
    // exclusive: an alpha of exactly 0.5 passes. Pure green at 0.7152 is kept, while pure yellow
    // at 0.9278 is turned away as too light.
    if (!colour || !colour->isValid() || colour->alphaF() < 0.5
        || relativeLuminance(*colour) > 0.85) {
        return std::nullopt;
    }
    return colour;
}

std::optional<QColor> usableColor(const std::optional<ArgbColor> &colour)
{
    if (!colour) {
        return std::nullopt;
    }
    // fromRgba keeps the alpha byte, so a value such as 0x00FF0000 fails the opacity test.
    // Wrapping the result in an optional QColor selects the other overload, which holds the actual
    // rule.
    return usableColor(std::optional<QColor>(QColor::fromRgba(*colour)));
}

qreal tileHeight(const PosLayout &layout, const QList<PosMenuTile> &tiles)
{
    // An empty list counts as category-like, since all_of is true when there is nothing to test.
    const bool categoryLike = std::all_of(tiles.begin(), tiles.end(), [](const PosMenuTile &t) {
        return t.kind == PosMenuTileKind::category
            || (t.kind == PosMenuTileKind::deal && !t.subtitle);
    });
    return categoryLike ? layout.categoryTileHeight() : layout.itemTileHeight();
}

PosStatusTone toneForBadge(const QString &badge)
{
    const QString lower = badge.toLower();
    if (lower.contains(QLatin1String("popular"))) {
        return PosStatusTone::deal;
    }
    if (lower.contains(QLatin1String("trending"))) {
        return PosStatusTone::positive;
    }
    return PosStatusTone::attention;
}

QString brandInitial(const QString &name)
{
    if (name.isEmpty()) {
        return QStringLiteral("?");
    }
    // A character outside the basic plane takes two code units; keep it whole.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

TileLook tileLook(const PosMenuTile &tile)
{
    // Snoozed comes before the kind, so a snoozed deal loses its deal colours. The tile's own
    // colour matters only once the snoozed, deal and deal line cases are ruled out.
    if (tile.snoozeLabel) {
        return { PosColors::surface, PosColors::line };
    }
    if (tile.kind == PosMenuTileKind::deal) {
        return { PosColors::dealSoft, QColor::fromRgba(0xFFDDC6F0u) };
    }
    if (tile.kind == PosMenuTileKind::dealLine) {
        return { PosColors::white, PosColors::line };
    }
    const auto colour = usableColor(tile.color);
    if (!colour) {
        return { PosColors::surface, QColor::fromRgba(0xFFD5D9E0u) };
    }
    return { PosColors::tint(*colour), PosColors::tintBorder(*colour) };
}

std::optional<QString> shownSubtitle(const PosMenuTile &tile, bool compactTier)
{
    if (!tile.subtitle) {
        return std::nullopt;
    }
    if (!compactTier) {
        return tile.subtitle;
    }
    // "Large · Thin crust · Extra cheese" becomes "Large". A subtitle without the separator is
    // kept whole.
    const qsizetype cut = tile.subtitle->indexOf(kDot);
    return cut < 0 ? *tile.subtitle : tile.subtitle->left(cut);
}

QString tileAccessibleLabel(const PosMenuTile &tile)
{
    // Uses the full subtitle in every tier, so a screen reader still gets the part that the
    // compact tier cuts off.
    const std::optional<QString> second = tile.snoozeLabel ? tile.snoozeLabel : tile.subtitle;
    return second ? tile.title + QStringLiteral(", ") + *second : tile.title;
}

bool drawnAsCategory(const PosMenuTile &tile)
{
    return tile.kind == PosMenuTileKind::category;
}

ToneColors miniTagColors(PosStatusTone tone)
{
    switch (tone) {
    case PosStatusTone::neutral:
        return { PosColors::surfaceAlt, PosColors::muted };
    case PosStatusTone::positive:
        return { PosColors::primarySoft, PosColors::primaryDark };
    case PosStatusTone::attention:
        return { PosColors::warningSoft, PosColors::warning };
    case PosStatusTone::negative:
        return { PosColors::dangerSoft, PosColors::dangerDark };
    case PosStatusTone::info:
        return { PosColors::infoSoft, PosColors::info };
    case PosStatusTone::deal:
        return { PosColors::dealSoft, PosColors::deal };
    }
    // Reached only by a value outside the enumerators above; it falls back to the neutral colours.
    return { PosColors::surfaceAlt, PosColors::muted };
}

bool unmet(const PosOptionGroup &group)
{
    return group.minimum > 0 && group.selectedCount < group.minimum;
}

QString counter(const PosOptionGroup &group)
{
    // With a minimum of 2 and a maximum of 3, no choice gives "Required · 2" and one choice gives
    // "1 of 3", although the group is still unmet. An optional group starts at "0 of 3".
    if (group.minimum > 0 && group.selectedCount == 0) {
        return QStringLiteral("Required · %1").arg(group.minimum);
    }
    const QString most = group.maximum ? QString::number(*group.maximum) : QStringLiteral("∞");
    return QStringLiteral("%1 of %2").arg(group.selectedCount).arg(most);
}

QString hint(const PosOptionGroup &group)
{
    if (group.minimum > 0) {
        // A range is shown only when there is one: a minimum of 2 with a maximum of 2, or with
        // none, reads "choose 2", while 1 with a maximum of 3 reads "choose 1 to 3".
        if (!group.maximum || group.minimum >= *group.maximum) {
            return QStringLiteral("Required · choose %1").arg(group.minimum);
        }
        return QStringLiteral("Required · choose %1 to %2").arg(group.minimum).arg(*group.maximum);
    }
    QStringList parts { QStringLiteral("Optional") };
    if (!group.maximum || *group.maximum > 1) {
        parts << QStringLiteral("tap again to add another");
    }
    // A removed value counts as a default too, so the hint stays after the last included value has
    // been taken off.
    const bool hasDefaults = std::any_of(group.values.begin(), group.values.end(),
        [](const PosOptionValue &v) { return v.included || v.removed; });
    if (hasDefaults) {
        parts << QStringLiteral("defaults are pre-selected");
    }
    return parts.join(kDot);
}

int firstUnmet(const QList<PosOptionGroup> &groups)
{
    for (int i = 0; i < groups.size(); ++i) {
        if (unmet(groups.at(i))) {
            return i;
        }
    }
    return -1;
}

int requiredLeft(const QList<PosOptionGroup> &groups)
{
    // Counts groups, not missing values: a group that still needs three choices is one step.
    return int(std::count_if(groups.begin(), groups.end(), [](const auto &g) { return unmet(g); }));
}

QString requiredStepsText(int left)
{
    if (left <= 0) {
        return {};
    }
    return QStringLiteral("%1 required step%2 left")
        .arg(left)
        .arg(left == 1 ? QString() : QStringLiteral("s"));
}

QString choosePrompt(const QList<PosOptionGroup> &groups)
{
    const int first = firstUnmet(groups);
    if (first < 0) {
        return {};
    }
    return QStringLiteral("Choose a %1 to add").arg(groups.at(first).title.toLower());
}

HintTone hintTone(const PosOptionGroup &group)
{
    if (group.minimum <= 0) {
        return HintTone::optional;
    }
    return unmet(group) ? HintTone::unmet : HintTone::met;
}

ValueLook valueLook(const PosOptionValue &value)
{
    // The first match wins: snoozed, then removed, then chosen. A removed value that is also
    // flagged as included therefore gets the danger colours, not the primary ones.
    if (value.snoozeLabel) {
        return { PosColors::surface, PosColors::line, 1 };
    }
    if (value.removed) {
        return { PosColors::dangerSoft, PosColors::dangerLine, 1 };
    }
    if (value.selected || value.included) {
        return { PosColors::primaryWash, PosColors::primary, 2 };
    }
    return { PosColors::white, PosColors::line, 1 };
}

bool valueMarked(const PosOptionValue &value)
{
    return value.selected || value.included;
}

std::optional<QString> multiStatusLine(const PosOptionValue &value)
{
    if (value.snoozeLabel) {
        return value.snoozeLabel;
    }
    if (value.removed) {
        return QStringLiteral("Removed · was included");
    }
    // An included value that has a price shows the price instead of the word.
    if (value.included && !value.priceText) {
        return QStringLiteral("Included");
    }
    return value.priceText;
}

ValueMarker multiMarker(const PosOptionValue &value)
{
    if (value.removed) {
        return ValueMarker::none;
    }
    // An included value gets a check at quantity 1 and its number from 2 up. A value that is
    // merely selected, at quantity 1, gets no marker here.
    if (value.included && value.quantity <= 1) {
        return ValueMarker::check;
    }
    return value.quantity >= 2 ? ValueMarker::quantity : ValueMarker::none;
}

QString singleAccessibleLabel(const PosOptionValue &value)
{
    return value.priceText ? value.name + QStringLiteral(", ") + *value.priceText : value.name;
}

QString multiAccessibleLabel(const PosOptionValue &value)
{
    QString label = value.name;
    if (const auto status = multiStatusLine(value)) {
        label += QStringLiteral(", ") + *status;
    }
    // An included "Cheese" without a price and with quantity 2 reads "Cheese, Included, 2"; at
    // quantity 1 the number is left out.
    if (value.quantity >= 2) {
        label += QStringLiteral(", %1").arg(value.quantity);
    }
    return label;
}

bool addShowsCheck(const QString &addLabel)
{
    return addLabel.toLower().startsWith(QLatin1String("save"));
}

bool addEnabled(const PosOptionsModel &model)
{
    // While the model is busy the button stays off whatever its own flag says.
    return model.addEnabled && !model.busy;
}

QString stepAccessibleLabel(int number, const PosDealStep &step)
{
    QString label = QStringLiteral("Step %1, %2").arg(number).arg(step.title);
    if (step.detail) {
        label += QStringLiteral(", ") + *step.detail;
    }
    switch (step.state) {
    case PosDealStepState::done:
        return label + QStringLiteral(", done");
    case PosDealStepState::active:
        return label + QStringLiteral(", active");
    case PosDealStepState::pending:
        return label + QStringLiteral(", pending");
    }
    return label;
}

bool stepOffersChange(const PosDealStep &step)
{
    return step.state == PosDealStepState::done && bool(step.onChange);
}

} // namespace pos_menu_look
