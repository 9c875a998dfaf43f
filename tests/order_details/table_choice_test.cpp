/*
 * Checks how the table areas from the server turn into the area and table chips, the contents of
 * the table picker and the change reported after a pick. TableContext holds the areas with the
 * chosen area and table ids; a failed request gives it an empty list rather than an error. The ids
 * from tablesWithOpenOrders go into pickerPlan, which disables those tables, and the value of a
 * pressed tile goes into changeFor, which compares it with the current place. The last test runs
 * the whole path through pickTable on a real sheet.
 */
#include "shared/components/order_details/model/table_choice.h"
#include "shared/components/order_details/order_details_flows.h"

#include "server/dto/order.h"
#include "server/table_service.h"
#include "shared/components/pos_touch_picker.h"

#include "http_fixture.h"
#include "manual_clock.h"
#include "row_name.h"

namespace {

using testing_support::awaitTask;
using testing_support::FakeResponse;

// Two areas: the terrace with tables 1 and 2, the bar with table 9.
constexpr const char *kAreas = R"({"data":[
 {"id":"a-1","type":"table_area","attributes":{"name":"Terrace","x_size":4,"y_size":4},
  "relationships":{"tables":{"data":[{"id":"t-1","type":"table"},{"id":"t-2","type":"table"}]}}},
 {"id":"a-2","type":"table_area","attributes":{"name":"Bar","x_size":4,"y_size":4},
  "relationships":{"tables":{"data":[{"id":"t-9","type":"table"}]}}}],
 "included":[
 {"id":"t-1","type":"table","attributes":{"name":"1","covers":2,"x_size":1,"y_size":1,"x_position":0,"y_position":0,"shape":"square"}},
 {"id":"t-2","type":"table","attributes":{"name":"2","covers":4,"x_size":1,"y_size":1,"x_position":1,"y_position":0,"shape":"round"}},
 {"id":"t-9","type":"table","attributes":{"name":"9","covers":2,"x_size":1,"y_size":1,"x_position":0,"y_position":0,"shape":"square"}}]})";

// Without a table id the order has no table at all, rather than a table with an empty id.
Order orderAt(const char *id, std::optional<const char *> tableId)
{
    Order o;
    o.id = QString::fromUtf8(id);
    if (tableId) {
        Table t;
        t.id = QString::fromUtf8(*tableId);
        o.table = t;
    }
    return o;
}

QStringList labels(const QList<PosContextChip> &chips)
{
    QStringList out;
    for (const PosContextChip &c : chips) {
        out << c.label;
    }
    return out;
}

class TableAreasTest : public http_test::HttpFixture
{
protected:
    // Blocks until the request has ended, so the answer has to be registered on the server before
    // the call.
    QList<TableArea> areas()
    {
        return awaitTask(TableContext::areasOrNone(std::make_shared<TableService>(sharedHttp())));
    }

    testing_support::ManualClock clock; // a fresh five minutes for every test's service
};

TEST_F(TableAreasTest, ChipsNameTheCurrentAreaAndTable)
{
    server.on("GET", "/api/v3/table_areas", FakeResponse::json(kAreas));
    const QList<TableArea> list = areas();
    ASSERT_EQ(list.size(), 2);

    const TableContext chosen(list, QStringLiteral("a-1"), QStringLiteral("t-2"));
    const QList<PosContextChip> chips = chosen.chips([] {});
    EXPECT_EQ(labels(chips), QStringList({ "Area · Terrace", "Table 2" }));
    EXPECT_FALSE(chips[1].empty);
    EXPECT_TRUE(chips[0].chevron && chips[1].chevron);
    EXPECT_EQ(chips[0].icon, PosIcon::map);
    EXPECT_EQ(chips[1].icon, PosIcon::table);

    // Without a chosen area the first is current; a table of another area is not shown.
    const TableContext first(list, std::nullopt, QStringLiteral("t-9"));
    EXPECT_EQ(labels(first.chips({})), QStringList({ "Area · Terrace", "Choose table" }));
    EXPECT_TRUE(first.chips({})[1].empty);
    // The selection keeps the ids as they were given: the current area a-1 together with t-9,
    // although t-9 stands in the bar. No tile has that pair, so none shows as chosen.
    EXPECT_EQ(first.pickerPlan({}).selected, (TableChoice { "a-1", QStringLiteral("t-9") }));
}

struct FailedAreasCase
{
    const char *name;
    FakeResponse answer;
};

// The parameter comes from WithParamInterface because the fixture already has ::testing::Test as a
// base.
class TableAreasFailure : public TableAreasTest,
                          public ::testing::WithParamInterface<FailedAreasCase>
{
};

// The context is given table t-1 but no areas, so there is nothing to look its name up in. Both
// chips remain, with their general wording.
TEST_P(TableAreasFailure, LeaveOnlyNoTable)
{
    server.on("GET", "/api/v3/table_areas", GetParam().answer);
    // Set before areas() sends the request, so that the stalled answer is given up soon.
    setShortAnswerLimit(GetParam().answer.action == FakeResponse::Action::Stall);
    const TableContext table(areas(), std::nullopt, QStringLiteral("t-1"));
    EXPECT_EQ(labels(table.chips({})), QStringList({ "Area", "Choose table" }));
    EXPECT_TRUE(table.chips({})[1].empty);
    EXPECT_FALSE(table.chips({})[0].empty);

    // "No table" normally stands in each area's tab. With no areas there are no tabs, so it moves
    // to the top level and a table can still be cleared.
    const TablePickerPlan plan = table.pickerPlan({});
    EXPECT_TRUE(plan.tabs.isEmpty());
    ASSERT_EQ(plan.topLevel.size(), 1);
    EXPECT_EQ(plan.topLevel[0].label, QStringLiteral("No table"));
    EXPECT_TRUE(plan.topLevel[0].dashed);
    // A selection is a pair of area and table, so with no area there is none, even though t-1 is
    // set.
    EXPECT_EQ(plan.selected, std::nullopt);
    // Choosing it while a table is set clears the table and changes no area.
    const TableChange change = table.changeFor(plan.topLevel[0].value);
    EXPECT_EQ(change.area, std::nullopt);
    EXPECT_TRUE(change.tableChanged);
    EXPECT_EQ(change.table, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, TableAreasFailure,
    ::testing::Values(FailedAreasCase { "server_error", FakeResponse::json("{}", 500) },
        FailedAreasCase { "time_out", FakeResponse::stall() },
        FailedAreasCase { "not_json", FakeResponse::text("<html>") }),
    testing_support::rowName);

// Order 2 has no table and adds nothing, and order 5 is completed, so t-7 counts as free.
TEST(TablesWithOpenOrders, SkipCompletedOrdersAndTheShownOrder)
{
    const CacheOrderService::StoredLists lists {
        { OrderStatusFilterId::pending, { orderAt("1", "t-1"), orderAt("2", std::nullopt) } },
        { OrderStatusFilterId::scheduled, { orderAt("3", "t-9") } },
        { OrderStatusFilterId::ready, { orderAt("4", "t-2") } },
        { OrderStatusFilterId::completed, { orderAt("5", "t-7") } },
    };
    // Order 4 is the one being shown. Its own table t-2 is left out, so that the order does not
    // block the table it already has.
    EXPECT_EQ(TableContext::tablesWithOpenOrders(lists, QStringLiteral("4")),
        QSet<QString>({ "t-1", "t-9" }));
    EXPECT_EQ(TableContext::tablesWithOpenOrders(lists, std::nullopt),
        QSet<QString>({ "t-1", "t-9", "t-2" }));
}

TEST_F(TableAreasTest, PickerMarksOpenTablesAndStartsOnTheCurrentArea)
{
    server.on("GET", "/api/v3/table_areas", FakeResponse::json(kAreas));
    const TableContext table(areas(), QStringLiteral("a-2"), std::nullopt);
    const TablePickerPlan plan = table.pickerPlan({ QStringLiteral("t-2") });
    ASSERT_EQ(plan.tabs.size(), 2);
    // The index of a-2 in the server's order, where the terrace is 0 and the bar is 1.
    EXPECT_EQ(plan.initialTab, 1);
    EXPECT_TRUE(plan.topLevel.isEmpty());
    const QList<TableTile> &terrace = plan.tabs[0].tiles;
    // "No table" comes first, followed by the area's two tables. Tile indexes are therefore one
    // higher than the table's place in the area.
    ASSERT_EQ(terrace.size(), 3);
    EXPECT_EQ(terrace[0].label, QStringLiteral("No table"));
    // The tile carries its area along, so choosing "No table" can still move the order to another
    // area.
    EXPECT_EQ(terrace[0].value, (TableChoice { "a-1", std::nullopt }));
    EXPECT_FALSE(terrace[1].disabled);
    EXPECT_TRUE(terrace[2].disabled);
    EXPECT_EQ(terrace[2].caption, QStringLiteral("open order"));
    EXPECT_EQ(plan.selected, (TableChoice { "a-2", std::nullopt }));
}

// An empty area means that the area stays as it is. An empty table has two meanings that only
// tableChanged tells apart: with true the table is cleared, with false it is left alone.
struct ChangeCase
{
    const char *name;
    TableChoice picked;
    std::optional<QString> area;
    bool tableChanged;
    std::optional<QString> table;
};

class TableChangeTest : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(TableChangeTest, PickedPlaceGivesTheChange)
{
    const ChangeCase &c = GetParam();
    TableArea terrace;
    terrace.id = QStringLiteral("a-1");
    // The area has no tables and a-2 is not in the list, yet picks of either work: changeFor goes
    // by the ids alone.
    const TableContext table({ terrace }, QStringLiteral("a-1"), QStringLiteral("t-1"));
    const TableChange change = table.changeFor(c.picked);
    EXPECT_EQ(change.area, c.area);
    EXPECT_EQ(change.tableChanged, c.tableChanged);
    EXPECT_EQ(change.table, c.table);
}

// Every row starts from a-1 and t-1. Moving to a-2 without a table counts as a table change as
// well, because t-1 has to be dropped.
INSTANTIATE_TEST_SUITE_P(Table, TableChangeTest,
    ::testing::Values(ChangeCase { "same_table_again", { "a-1", QStringLiteral("t-1") },
                          std::nullopt, false, std::nullopt },
        ChangeCase { "other_table_same_area", { "a-1", QStringLiteral("t-2") }, std::nullopt, true,
            QStringLiteral("t-2") },
        ChangeCase {
            "no_table_same_area", { "a-1", std::nullopt }, std::nullopt, true, std::nullopt },
        ChangeCase { "other_area_no_table", { "a-2", std::nullopt }, QStringLiteral("a-2"), true,
            std::nullopt },
        ChangeCase { "other_area_table", { "a-2", QStringLiteral("t-9") }, QStringLiteral("a-2"),
            true, QStringLiteral("t-9") }),
    testing_support::rowName);

TEST_F(TableAreasTest, PickerOnScreenReportsAreaThenTableAndBlocksOpenTables)
{
    server.on("GET", "/api/v3/table_areas", FakeResponse::json(kAreas));
    QWidget window;
    window.resize(1280, 800);
    window.show();
    // Both callbacks write to one list, so the check at the end covers their order as well as
    // their values.
    QStringList calls;
    order_details_flows::TableCallbacks callbacks;
    callbacks.onAreaChanged = [&calls](QString area) { calls << "area " + area; };
    callbacks.onTableChanged = [&calls](std::optional<QString> t) {
        calls << "table " + t.value_or(QStringLiteral("none"));
    };
    bool done = false;
    // Started without waiting for it: the task ends only after a tile is pressed, and that happens
    // further down in this same function.
    QCoro::connect(order_details_flows::pickTable(&window,
                       TableContext(areas(), QStringLiteral("a-1"), QStringLiteral("t-1")),
                       { QStringLiteral("t-2") }, callbacks),
        &window, [&done] { done = true; });
    auto *sheet = window.findChild<PosTouchPickerSheet *>();
    // The sheet need not be there as soon as the task has started, so the lookup is repeated while
    // events run.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        sheet = window.findChild<PosTouchPickerSheet *>();
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->selectedTab(), 0);
    // Tile 0 is "No table" and tile 1 is table 1, so tile 2 is table 2.
    EXPECT_FALSE(sheet->view()->tile(2)->canPress()) << "table 2 has an open order";
    // The tab is changed first because tile() counts within the tab shown; tile 0 then belongs to
    // the bar.
    sheet->selectTab(1);
    sheet->view()->tile(0)->press(); // the bar's "No table"
    ASSERT_TRUE(testing_support::waitUntil([&done] { return done; }));
    // The area is reported before the table, and the table is reported as cleared because t-1 does
    // not come along to the bar.
    EXPECT_EQ(calls, QStringList({ "area a-2", "table none" }));
}

} // namespace
