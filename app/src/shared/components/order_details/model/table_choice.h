#pragma once

#include "cache/cache_order_service.h"
#include "server/dto/table.h"
#include "shared/components/order_panel/model/pos_order_view_models.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TableService;

// A place picked for a table order: an area and a table in it, or the area without a table.
struct TableChoice
{
    QString areaId;
    std::optional<QString> tableId;

    bool operator==(const TableChoice &) const = default;
};

// One tile of the table picker.
struct TableTile
{
    TableChoice value;
    QString label;
    QString caption; // "open order" on a table that is taken
    bool dashed = false;
    bool disabled = false;
};

struct TableTab
{
    QString label;
    QList<TableTile> tiles;
};

// Everything the table picker shows.
struct TablePickerPlan
{
    static constexpr const char *kTitle = "Select table";
    static constexpr int kColumns = 5;
    static constexpr qreal kTileHeight = 64;

    QList<TableTab> tabs; // one per area, in the area list's order
    QList<TableTile> topLevel; // a single "No table" when there are no areas
    int initialTab = 0;
    std::optional<TableChoice> selected;
};

// What a picked place changes on the order-taking screen.
struct TableChange
{
    std::optional<QString> area; // another area was picked
    bool tableChanged = false;
    std::optional<QString> table; // the new table; none: no table
};

// The table context of a table order: which area and table are current among the store's areas,
// the chips that show them and the picker that changes them. An empty area list (still loading,
// or failed) gives "Area", "Choose table" and a picker with only "No table".
class TableContext
{
public:
    TableContext(
        QList<TableArea> areas, std::optional<QString> areaId, std::optional<QString> tableId);

    // The store's areas through the five-minute cache; none when they cannot be read (the chips
    // and the picker then work without areas).
    static QCoro::Task<QList<TableArea>> areasOrNone(std::shared_ptr<TableService> tables);

    // The tables that have an open order other than the shown one: every stored status list but
    // the completed one is walked.
    static QSet<QString> tablesWithOpenOrders(
        const CacheOrderService::StoredLists &lists, const std::optional<QString> &shownOrderId);

    const std::optional<QString> &currentAreaId() const { return m_currentAreaId; }
    const TableArea *currentArea() const;
    const Table *currentTable() const;

    // "Area · <name>" (or "Area") and "Table <name>" (or an empty "Choose table"), both with a
    // chevron and the tap.
    QList<PosContextChip> chips(const std::function<void()> &onTap) const;
    TablePickerPlan pickerPlan(const QSet<QString> &openTables) const;
    // The change a picked place makes; nothing changes when the current table is picked again.
    TableChange changeFor(const TableChoice &picked) const;

private:
    QList<TableArea> m_areas;
    std::optional<QString> m_currentAreaId;
    std::optional<QString> m_tableId;
};
