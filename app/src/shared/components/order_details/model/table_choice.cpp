/*
 * Turns the store's areas and the order's area and table ids into the chips and the picker, and a
 * picked tile back into a change. Ids are looked up in the area list on demand, so an id missing
 * from it gives a null pointer rather than an error. areasOrNone and tablesWithOpenOrders are
 * static and gather input: the first yields areas for the constructor, the second the taken tables
 * for pickerPlan. Tiles carry a TableChoice, which changeFor compares with the current ids.
 */
#include "shared/components/order_details/model/table_choice.h"

#include "shared/utils/table_areas_cache/table_areas_cache.h"
#include "utils/log_categories.h"

namespace {

const QString kNoTable = QStringLiteral("No table");

TableTile noTableTile(const QString &areaId)
{
    TableTile t;
    t.value = { areaId, std::nullopt };
    t.label = kNoTable;
    t.dashed = true;
    return t;
}

} // namespace

TableContext::TableContext(
    QList<TableArea> areas, std::optional<QString> areaId, std::optional<QString> tableId)
    : m_areas(std::move(areas))
    , m_tableId(std::move(tableId))
{
    // A given id is kept even if the list lacks it; the first area is used only when none was
    // given.
    if (areaId) {
        m_currentAreaId = areaId;
    } else if (!m_areas.isEmpty()) {
        m_currentAreaId = m_areas.first().id;
    }
}

QCoro::Task<QList<TableArea>> TableContext::areasOrNone(std::shared_ptr<TableService> tables)
{
    if (!tables) {
        co_return QList<TableArea> {};
    }
    try {
        co_return co_await table_areas_cache::cachedTableAreas(std::move(tables));
    } catch (const std::exception &e) {
        qCWarning(lcUi) << "Table areas not read:" << e.what();
    } catch (...) {
        qCWarning(lcUi) << "Table areas not read";
    }
    co_return QList<TableArea> {};
}

QSet<QString> TableContext::tablesWithOpenOrders(
    const CacheOrderService::StoredLists &lists, const std::optional<QString> &shownOrderId)
{
    QSet<QString> taken;
    for (const auto &[filter, orders] : lists) {
        if (filter == OrderStatusFilterId::completed) {
            continue;
        }
        for (const Order &order : orders) {
            // The shown order is skipped so that it does not block its own table; an order present
            // in several lists adds its table once.
            if (order.table && (!shownOrderId || order.id != *shownOrderId)) {
                taken.insert(order.table->id);
            }
        }
    }
    return taken;
}

const TableArea *TableContext::currentArea() const
{
    if (!m_currentAreaId) {
        return nullptr;
    }
    for (const TableArea &area : m_areas) {
        if (area.id == *m_currentAreaId) {
            // The pointer refers into m_areas and lasts no longer than this object.
            return &area;
        }
    }
    return nullptr;
}

const Table *TableContext::currentTable() const
{
    const TableArea *area = currentArea();
    if (!area || !m_tableId) {
        return nullptr;
    }
    // Only the current area is searched, so a table id from another area gives null.
    for (const Table &table : area->tables) {
        if (table.id == *m_tableId) {
            return &table;
        }
    }
    return nullptr;
}

QList<PosContextChip> TableContext::chips(const std::function<void()> &onTap) const
{
    PosContextChip area;
    const TableArea *current = currentArea();
    area.label = current ? QStringLiteral("Area · ") + current->name : QStringLiteral("Area");
    area.icon = PosIcon::map;
    area.chevron = true;
    area.onTap = onTap;

    PosContextChip table;
    const Table *chosen = currentTable();
    table.label = chosen ? QStringLiteral("Table ") + chosen->name : QStringLiteral("Choose table");
    table.empty = chosen == nullptr;
    table.icon = PosIcon::table;
    table.chevron = true;
    table.onTap = onTap;
    return { area, table };
}

TablePickerPlan TableContext::pickerPlan(const QSet<QString> &openTables) const
{
    TablePickerPlan plan;
    for (qsizetype i = 0; i < m_areas.size(); ++i) {
        const TableArea &area = m_areas.at(i);
        TableTab tab;
        tab.label = area.name;
        tab.tiles.push_back(noTableTile(area.id));
        for (const Table &table : area.tables) {
            TableTile tile;
            tile.value = { area.id, table.id };
            tile.label = table.name;
            if (openTables.contains(table.id)) {
                tile.caption = QStringLiteral("open order");
                tile.disabled = true;
            }
            tab.tiles.push_back(tile);
        }
        plan.tabs.push_back(tab);
        // Without a match the plan opens on tab 0.
        if (m_currentAreaId && area.id == *m_currentAreaId) {
            plan.initialTab = static_cast<int>(i);
        }
    }
    if (m_currentAreaId) {
        plan.selected = TableChoice { *m_currentAreaId, m_tableId };
    }
    if (m_areas.isEmpty()) {
        // With no area to name, the tile carries an empty area id, which changeFor reads as no
        // change of area.
        plan.topLevel.push_back(noTableTile(QString()));
    }
    return plan;
}

TableChange TableContext::changeFor(const TableChoice &picked) const
{
    TableChange change;
    // Another area resets the table too: from area A, table 5, picking B without a table gives
    // area B, tableChanged and no table. Within A, "No table" sets only tableChanged.
    if (!picked.areaId.isEmpty() && picked.areaId != m_currentAreaId) {
        change.area = picked.areaId;
        change.tableChanged = true;
        change.table = picked.tableId;
        return change;
    }
    if (picked.tableId == m_tableId) {
        return change;
    }
    change.tableChanged = true;
    change.table = picked.tableId;
    return change;
}
