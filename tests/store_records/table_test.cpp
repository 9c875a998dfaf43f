/*
 * Checks how tables and table areas are read from server documents in which records refer to each
 * other by id. An area looks up its tables among the included records and a table looks up its
 * area, and the nesting must stop after one level. The rule tests take a valid fixture document,
 * change one thing in it and read it again. They expect either a failure that names the record and
 * key at fault, or a value that has absorbed the change.
 */
#include "row_name.h"
#include "server/dto/table.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

using namespace store_fixtures;

namespace {

// The included records go along with each area so that its table references can be resolved. A
// failure in one area leaves the loop at once, so the caller gets no partial list.
QList<TableArea> readAreas(const Json &document)
{
    const ServerDocument doc = toDocument(document);
    QList<TableArea> areas;
    for (const Resource &r : doc.resources()) {
        areas.append(TableArea::fromJson(r, doc.included()));
    }
    return areas;
}

// Reads the document's single main resource, where readAreas walks a list of them.
Table readTable(const Json &document)
{
    const ServerDocument doc = toDocument(document);
    return Table::fromJson(doc.resource(), doc.included());
}

// A single table answer built from the fixture's table "t-1" and its included area.
Json tableDocument()
{
    // The fixture is a list of areas, so "t-1" is lifted out of its included records to become the
    // main one. The whole included list is kept, which leaves both the area "a-1" and "t-1" itself
    // available for lookup.
    Json areas = fixtureJson("table_areas.json");
    Json document = Json::object();
    document["data"] = includedById(areas, "t-1");
    document["included"] = areas["included"];
    return document;
}

TEST(TableAreaTest, ReadsTheIncludedTablesInOrderEachWithACopyOfItsArea)
{
    const QList<TableArea> areas = readAreas(fixtureJson("table_areas.json"));
    // The sizes are asserted before any indexing, because a shorter list would make the accesses
    // below run past its end.
    ASSERT_EQ(areas.size(), 2);
    const TableArea &terrace = areas[0];
    EXPECT_EQ(terrace.id, QStringLiteral("a-1"));
    EXPECT_EQ(terrace.name, QStringLiteral("Terrace"));
    ASSERT_EQ(terrace.tables.size(), 2); // "t-gone" is not included
    // "t-2" comes before "t-1", so the tables are not sorted by id.
    EXPECT_EQ(terrace.tables[0].id, QStringLiteral("t-2"));
    EXPECT_EQ(terrace.tables[0].name, QStringLiteral("T2"));
    EXPECT_EQ(terrace.tables[1].id, QStringLiteral("t-1"));
    for (const Table &table : terrace.tables) {
        ASSERT_TRUE(table.tableArea) << table.id.toStdString();
        EXPECT_EQ(table.tableArea->id, QStringLiteral("a-1"));
        EXPECT_EQ(table.tableArea->name, QStringLiteral("Terrace"));
        // The copy of the area inside a table has no tables of its own. This ends the cycle of
        // area, table, area after one step.
        EXPECT_TRUE(table.tableArea->tables.isEmpty());
    }
    EXPECT_EQ(areas[1].name, QStringLiteral("Bar"));
    EXPECT_TRUE(areas[1].tables.isEmpty());
}

TEST(TableTest, ATableCarriesItsAreaButTheAreaNoTables)
{
    const Table t = readTable(tableDocument());
    EXPECT_EQ(t.id, QStringLiteral("t-1"));
    EXPECT_EQ(t.name, QStringLiteral("T1"));
    ASSERT_TRUE(t.tableArea);
    EXPECT_EQ(t.tableArea->name, QStringLiteral("Terrace"));
    // The included area lists "t-1" as its table, but it is read without the index.
    EXPECT_TRUE(t.tableArea->tables.isEmpty());
}

// A row with a failure needs the text its message must mention. A row with Failure::none needs a
// check instead, since the default check is an empty function and calling it would throw.
struct TableCase
{
    const char *name;
    std::function<void(Json &)> change; // on the single-table document
    Failure failure;
    const char *mentions;
    std::function<void(const Table &)> check = {};
};

void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.name;
}

class TableReadingRules : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(TableReadingRules, FailSkipOrAbsorbAsTheRecordSays)
{
    const TableCase &c = GetParam();
    // The document is built anew for each case, so one row's change cannot reach another.
    Json document = tableDocument();
    c.change(document);
    if (c.failure != Failure::none) {
        expectOutcome([&] { readTable(document); }, c.failure, QString::fromUtf8(c.mentions));
        // Leaves before the check, which failure rows do not set.
        return;
    }
    c.check(readTable(document));
}

// The text to be mentioned names the record that failed, not the one being read: a bad size in the
// included area reports "table_area" although a table was asked for. Whole numbers must be written
// as integers, so 2.0 is refused for x_size. Rotation may be absent but not 90.5, and an area that
// cannot be found leaves the table without one.
const TableCase kTableCases[] = {
    { "WrongType", [](Json &d) { d["data"]["type"] = "table_area"; }, Failure::invalidType, "" },
    { "NoAttributes", [](Json &d) { d["data"].erase("attributes"); }, Failure::type,
        "table: \"attributes\"" },
    { "NoCovers", [](Json &d) { attributes(d).erase("covers"); }, Failure::type,
        "table: \"covers\"" },
    { "SizeAsDecimal", [](Json &d) { attributes(d)["x_size"] = 2.0; }, Failure::type,
        "table: \"x_size\"" },
    { "PositionAsText", [](Json &d) { attributes(d)["y_position"] = "1"; }, Failure::type,
        "table: \"y_position\"" },
    { "ShapeNull", [](Json &d) { attributes(d)["shape"] = nullptr; }, Failure::type,
        "table: \"shape\"" },
    { "NoShape", [](Json &d) { attributes(d).erase("shape"); }, Failure::type, "table: \"shape\"" },
    { "RotationDecimal", [](Json &d) { attributes(d)["rotation"] = 90.5; }, Failure::type,
        "table: \"rotation\"" },
    { "NumericName", [](Json &d) { attributes(d)["name"] = 1; }, Failure::type, "table: \"name\"" },
    { "IncludedAreaWithoutRelationships",
        [](Json &d) { includedById(d, "a-1").erase("relationships"); }, Failure::type,
        "table_area: \"relationships\"" },
    { "IncludedAreaWithDecimalSize",
        [](Json &d) { includedById(d, "a-1")["attributes"]["x_size"] = 10.0; }, Failure::type,
        "table_area: \"x_size\"" },
    { "RotationAbsent", [](Json &d) { attributes(d).erase("rotation"); }, Failure::none, "",
        [](const Table &t) { EXPECT_EQ(t.name, QStringLiteral("T1")); } },
    { "AreaNotIncluded",
        [](Json &d) { d["data"]["relationships"]["table_area"]["data"]["id"] = "a-9"; },
        Failure::none, "", [](const Table &t) { EXPECT_FALSE(t.tableArea); } },
    { "NoRelationshipsAtAll", [](Json &d) { d["data"].erase("relationships"); }, Failure::none, "",
        [](const Table &t) { EXPECT_FALSE(t.tableArea); } },
    { "AreaDataNull", [](Json &d) { d["data"]["relationships"]["table_area"]["data"] = nullptr; },
        Failure::none, "", [](const Table &t) { EXPECT_FALSE(t.tableArea); } },
};

INSTANTIATE_TEST_SUITE_P(
    Cases, TableReadingRules, ::testing::ValuesIn(kTableCases), testing_support::rowName);

TEST(TableAreaTest, AreaRulesFailTheWholeList)
{
    // Each pair holds the expected text and the change that causes it. The faults sit in the first
    // area, in the second one and in an included table, and each must make the whole read fail.
    // Unlike a table, an area may not lack its relationships.
    const std::pair<const char *, std::function<void(Json &)>> cases[] = {
        { "table_area: \"y_size\"", [](Json &d) { d["data"][0]["attributes"].erase("y_size"); } },
        { "table_area: \"relationships\"", [](Json &d) { d["data"][1].erase("relationships"); } },
        { "table_area: \"attributes\"", [](Json &d) { d["data"][1].erase("attributes"); } },
        { "table_area: \"tables\"",
            [](Json &d) { d["data"][0]["relationships"]["tables"]["data"] = "t-1"; } },
        { "table: \"covers\"",
            [](Json &d) { includedById(d, "t-2")["attributes"]["covers"] = "2"; } },
    };
    for (const auto &[mentions, change] : cases) {
        // Loaded again in each round, because the change edits the document in place.
        Json document = fixtureJson("table_areas.json");
        change(document);
        expectOutcome([&] { readAreas(document); }, Failure::type, QString::fromUtf8(mentions));
    }
    // A wrong type is a different kind of failure from a missing or badly typed key, so it is
    // checked apart from the loop. The second area carries it, so a valid first area does not save
    // the list.
    Json wrongType = fixtureJson("table_areas.json");
    wrongType["data"][1]["type"] = "area";
    expectOutcome([&] { readAreas(wrongType); }, Failure::invalidType);
}

} // namespace
