#pragma once

#include "server/json/value_parsers.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the menu panel hands its views: plain values and the actions to call back. The views
// draw them and keep nothing.

using MenuAction = std::function<void()>;
using MenuIdAction = std::function<void(const QString &id)>;

// The kit's icon drawn on a tile or a rail entry.
enum class PosMenuIcon { none, offerTag, starOutline };

enum class PosMenuTileKind { category, item, deal, dealLine };

struct PosCrumb
{
    QString label;
    MenuAction action; // none for the last one
};

struct PosRailBrand
{
    QString label;
    ArgbColor color = 0;
    MenuAction action;
};

struct PosRailItem
{
    QString id;
    QString label;
    std::optional<ArgbColor> color;
    PosMenuIcon icon = PosMenuIcon::none;
    bool selected = false;
    std::optional<int> count;
};

struct PosMenuTile
{
    QString id;
    QString title;
    PosMenuTileKind kind = PosMenuTileKind::item;
    std::optional<QString> subtitle;
    bool opensFurther = false; // drawn with a chevron
    std::optional<ArgbColor> color;
    PosMenuIcon icon = PosMenuIcon::none;
    std::optional<QString> badge;
    bool enabled = true;
    bool selected = false; // drawn with a tick
    std::optional<QString> snoozeLabel; // shown instead of the subtitle
};

// The menu grid: category rail, breadcrumbs and the tiles of the current level.
struct PosMenuGridModel
{
    std::optional<PosRailBrand> brand;
    QList<PosRailItem> rail;
    bool isHome = false;
    MenuAction onHome;
    MenuIdAction onRailTap;
    QList<PosCrumb> breadcrumbs;
    QString title;
    QString countLine;
    std::optional<QString> noteLine;
    QList<PosMenuTile> tiles;
    MenuIdAction onTileTap;
    MenuIdAction onTileLongPress;
    std::optional<QString> snoozedLabel; // none: no snoozed button
    MenuAction onSnoozed;
    MenuAction onBack; // none: no back action
    MenuAction onRepeatLastOrder;
    std::optional<QString> repeatDisabledReason;
    QString emptyText;
};

struct PosOptionValue
{
    QString id;
    QString name;
    std::optional<QString> priceText;
    bool included = false; // a default kept at its implicit 1
    bool removed = false; // a default taken off
    bool selected = false;
    int quantity = 0;
    std::optional<QString> snoozeLabel;
};

struct PosOptionGroup
{
    QString id;
    QString title;
    qint64 minimum = 0;
    std::optional<qint64> maximum; // none: unlimited
    int selectedCount = 0;
    bool focused = false;
    QList<PosOptionValue> values;
};

// The options panel of a product or a product size.
struct PosOptionsModel
{
    QList<PosCrumb> breadcrumbs;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> description;
    std::optional<QString> note;
    QList<PosOptionGroup> groups;
    MenuIdAction onGroupTap;
    MenuIdAction onValueTap;
    MenuIdAction onValueLongPress;
    MenuAction onChangeSize; // the view labels it "Change size"
    MenuAction onBack;
    bool showStepper = false;
    std::optional<QString> focusedValueLabel;
    std::optional<QString> chosenCount;
    MenuAction onIncrease;
    MenuAction onDecrease;
    QString addLabel;
    std::optional<QString> priceText;
    bool addEnabled = false;
    bool busy = false;
    MenuAction onAdd;
};
