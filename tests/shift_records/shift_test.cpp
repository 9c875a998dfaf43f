/*
 * Checks the reading of shifts in two forms, a flat record and a typed resource document, and the
 * writing of their core fields. The flat form is tolerant: missing parts stay unknown and
 * unreadable amounts do not fail the read. Identifiers, counts, times and the shape of nested
 * parts are checked strictly, and the resource form also insists on its type and on some keys. The
 * two read helpers lead from editable JSON to a Shift, so each test edits JSON, reads it and
 * compares the result or the failure.
 */
#include "row_name.h"
#include "server/dto/shift.h"
#include "shift_record_fixtures.h"

#include <gtest/gtest.h>

using namespace shift_fixtures;

namespace {

// Goes through serialized bytes instead of handing over the editable JSON, so the number form
// matters: 3.0 and 3 are different input to the reader.
Shift readFlatShift(const Json &json)
{
    return readFlat(json, [](JsonValue v) { return Shift::fromV3Json(v); });
}

// The document lives only inside this function; the shift is returned by value and outlives it.
// Both a bad document and a bad attribute surface as exceptions to the caller.
Shift readShiftResource(const Json &document)
{
    const ServerDocument doc = ServerDocument::parse(dumpJson(document));
    return Shift::fromJson(doc.resource());
}

// The zone comes from the text, so the literal needs its trailing Z to mean UTC. Without it Qt
// takes the time as local.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs);
}

TEST(ShiftFlatTest, ReadsAClosedShiftWithItsSummaryDrawerTotalsAndExpenses)
{
    const Shift s = readFlatShift(fixtureJson("shift_flat_closed.json"));
    EXPECT_EQ(s.id, "42");
    EXPECT_EQ(s.terminalId, 3);
    // The opening amount is a plain number, while the closing amount is optional because an open
    // shift has none.
    EXPECT_DOUBLE_EQ(s.openingAmount, 150.0);
    EXPECT_EQ(s.closingAmount, 812.4);
    EXPECT_EQ(s.startTime, utc("2026-03-02T08:00:00Z"));
    EXPECT_EQ(s.endTime, utc("2026-03-02T22:15:30.250Z"));
    // QDateTime compares instants, so the equality above would also hold for the same moment in
    // another zone. The zone has to be checked by itself.
    EXPECT_EQ(s.endTime->timeSpec(), Qt::UTC);

    ASSERT_TRUE(s.salesSummary);
    const SalesSummary &sum = *s.salesSummary;
    EXPECT_EQ(sum.totalSales, 1234.5);
    EXPECT_EQ(sum.refundAmount, 12.0);
    EXPECT_EQ(sum.refundCount, 2);
    EXPECT_EQ(sum.voidedAmount, std::nullopt); // null stays unknown, not 0
    EXPECT_EQ(sum.voidedCount, 1);
    EXPECT_EQ(sum.orderCount, 87);
    EXPECT_EQ(sum.adoptedOrderCount, 3);
    EXPECT_EQ(sum.kioskCardSales, 210.25);
    EXPECT_EQ(sum.kioskCardCount, 4);

    ASSERT_TRUE(s.cashDrawer);
    EXPECT_EQ(s.cashDrawer->openingFloat, 150.0);
    EXPECT_EQ(s.cashDrawer->cashSales, 640.1);
    EXPECT_EQ(s.cashDrawer->cashTransactionCount, 31);
    EXPECT_EQ(s.cashDrawer->cashExpenses, 22.5);
    EXPECT_EQ(s.cashDrawer->expectedCashTotal, 767.6);
    EXPECT_EQ(s.cashDrawer->adoptedCashAmount, std::nullopt);

    ASSERT_TRUE(s.paymentTotals);
    ASSERT_EQ(s.paymentTotals->size(), 2);
    EXPECT_EQ(s.paymentTotals->at(0).paymentType, "cash");
    EXPECT_EQ(s.paymentTotals->at(0).transactionCount, 31);
    // A tender without a readable name is kept in the list with an empty type, and its expected
    // amount still counts.
    EXPECT_EQ(s.paymentTotals->at(1).paymentType, "");
    EXPECT_EQ(s.paymentTotals->at(1).expectedAmount, 594.4);

    ASSERT_TRUE(s.expenses);
    ASSERT_EQ(s.expenses->size(), 2);
    EXPECT_DOUBLE_EQ(s.expenses->at(0).amount, 12.5);
    EXPECT_EQ(s.expenses->at(0).description, "Milk");
    EXPECT_EQ(s.expenses->at(0).createdAt, utc("2026-03-02T10:30:00Z"));
    EXPECT_EQ(s.expenses->at(1).description, "");
    EXPECT_EQ(s.expenses->at(1).createdAt, std::nullopt); // not the terminal's clock
}

// A bare answer must not be filled in from the terminal's clock or with zero takings: an X read
// of it has to show the times and amounts as unknown.
TEST(ShiftFlatTest, LeavesWhatTheServerDidNotSendUnknown)
{
    const Shift s = readFlatShift(Json::parse(R"({"id": 9})"));
    EXPECT_EQ(s.id, "9");
    // The terminal id and opening amount have no unknown state and fall back to 0; the times and
    // the nested parts can be absent.
    EXPECT_EQ(s.terminalId, 0);
    EXPECT_DOUBLE_EQ(s.openingAmount, 0);
    EXPECT_FALSE(s.startTime || s.endTime || s.createdAt || s.updatedAt);
    EXPECT_FALSE(s.salesSummary || s.cashDrawer || s.paymentTotals || s.expenses);

    // Unreadable text and missing keys both leave an amount unknown, but a missing order count
    // reads as 0.
    const SalesSummary sum = readFlat(Json::parse(R"({"total_sales": "abc"})"),
        [](JsonValue v) { return SalesSummary::fromJson(v); });
    EXPECT_FALSE(sum.totalSales || sum.refundAmount || sum.voidedAmount || sum.kioskCardSales);
    EXPECT_EQ(sum.orderCount, 0);
}

// Each drawer figure and a tender's total, given one value: a figure the server sent unreadable
// or not at all is unavailable, never a drawer that should hold 0.
struct FigureCase
{
    // Becomes part of the test's identity through PrintTo, so a failure names the row instead of
    // dumping its bytes.
    const char *name;
    const char *value; // JSON text; nullptr leaves the key out
    std::optional<double> expected;
};

void PrintTo(const FigureCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShiftFigureTest : public ::testing::TestWithParam<FigureCase>
{
};

TEST_P(ShiftFigureTest, UnreadableFiguresAreUnavailable)
{
    const FigureCase &c = GetParam();
    Json drawer = Json::object();
    Json total = Json::object();
    // The same value goes into each drawer figure and the tender total, which is why one expected
    // result per row is enough.
    for (const char *key :
        { "opening_float", "cash_sales", "cash_expenses", "expected_cash_total" }) {
        if (c.value) {
            drawer[key] = Json::parse(c.value);
        }
    }
    if (c.value) {
        total["expected_amount"] = Json::parse(c.value);
    }
    // No id is set: the flat form can be read without one. For the left_out row the JSON is
    // {"cash_drawer": {}, "payment_totals": [{}]}, so the parts exist and only their figures are
    // missing.
    Json json = Json::object();
    json["cash_drawer"] = drawer;
    json["payment_totals"] = Json::array({ total });

    const Shift s = readFlatShift(json);
    ASSERT_TRUE(s.cashDrawer && s.paymentTotals);
    EXPECT_EQ(s.cashDrawer->openingFloat, c.expected);
    EXPECT_EQ(s.cashDrawer->cashSales, c.expected);
    EXPECT_EQ(s.cashDrawer->cashExpenses, c.expected);
    EXPECT_EQ(s.cashDrawer->expectedCashTotal, c.expected);
    EXPECT_EQ(s.paymentTotals->at(0).expectedAmount, c.expected);
}

// Zero and unknown must stay apart: 0 and "0.00" give 0.0, while null, true and a missing key give
// no value. A boolean is not counted as 1.
INSTANTIATE_TEST_SUITE_P(Drawer, ShiftFigureTest,
    ::testing::Values(FigureCase { "decimal_text", R"("12.50")", 12.5 },
        FigureCase { "whole_number", "0", 0.0 }, FigureCase { "zero_text", R"("0.00")", 0.0 },
        FigureCase { "not_a_number", R"("n/a")", std::nullopt },
        FigureCase { "null", "null", std::nullopt }, FigureCase { "boolean", "true", std::nullopt },
        FigureCase { "left_out", nullptr, std::nullopt }),
    testing_support::rowName);

TEST(ShiftFlatTest, ReadsAmountsLeniently)
{
    struct Case
    {
        const char *value;
        double opening;
        std::optional<double> closing;
    };
    // The two amounts differ only in their fallback. "fifty" gives an opening amount of 0.0 but an
    // unknown closing amount, and " 7.5 " reads as 7.5 in both because surrounding spaces are
    // ignored.
    const Case cases[] = {
        { R"("50.00")", 50.0, 50.0 },
        { R"(" 7.5 ")", 7.5, 7.5 },
        { "12", 12.0, 12.0 },
        { R"("fifty")", 0.0, std::nullopt },
        { "true", 0.0, std::nullopt },
        { "null", 0.0, std::nullopt },
    };
    for (const Case &c : cases) {
        Json json = Json::object();
        json["id"] = 1;
        json["opening_amount"] = Json::parse(c.value);
        json["closing_amount"] = Json::parse(c.value);
        const Shift s = readFlatShift(json);
        EXPECT_DOUBLE_EQ(s.openingAmount, c.opening) << c.value;
        EXPECT_EQ(s.closingAmount, c.closing) << c.value;
    }
}

TEST(ShiftFlatTest, ParseIntIsLenient)
{
    struct Case
    {
        const char *value;
        std::optional<qint64> expected;
    };
    // Fractions are cut towards zero: -4.9 gives -4, where rounding down would give -5. Text
    // holding a number is accepted, and anything else gives no value instead of an exception.
    const Case cases[] = { { "3", 3 }, { "4.9", 4 }, { "-4.9", -4 }, { R"("17")", 17 },
        { R"("x")", std::nullopt }, { "null", std::nullopt }, { "[1]", std::nullopt } };
    for (const Case &c : cases) {
        EXPECT_EQ(readFlat(Json::parse(c.value), [](JsonValue v) { return Shift::parseInt(v); }),
            c.expected)
            << c.value;
    }
}

TEST(ShiftFlatTest, FailsOnMalformedParts)
{
    struct Case
    {
        const char *json;
        Failure failure;
        const char *mentions;
    };
    // A value of the wrong JSON kind is a type failure; text that is not a date is a format
    // failure. Whole numbers are strict here, unlike in parseInt: "3", 3.0 and 1.5 are all
    // refused. Errors in a nested part name that part, for example sales_summary and not shift.
    const Case cases[] = {
        { R"({"terminal_id": "3"})", Failure::type, R"(shift: "terminal_id")" },
        { R"({"terminal_id": 3.0})", Failure::type, R"(shift: "terminal_id")" },
        { R"({"start_time": "yesterday"})", Failure::format, "start_time" },
        { R"({"end_time": 5})", Failure::type, "end_time" },
        { R"({"sales_summary": []})", Failure::type, R"(shift: "sales_summary")" },
        { R"({"cash_drawer": "full"})", Failure::type, R"(shift: "cash_drawer")" },
        { R"({"payment_totals": {}})", Failure::type, R"(shift: "payment_totals")" },
        { R"({"expenses": [1]})", Failure::type, R"(shift: "expenses")" },
        { R"({"sales_summary": {"refund_count": "2"}})", Failure::type,
            R"(sales_summary: "refund_count")" },
        { R"({"cash_drawer": {"cash_transaction_count": 1.5}})", Failure::type,
            R"(cash_drawer: "cash_transaction_count")" },
        { R"({"payment_totals": [{"transaction_count": 1.0}]})", Failure::type,
            R"(payment_total: "transaction_count")" },
        { R"({"payment_totals": [{"payment_type": 4}]})", Failure::type,
            R"(payment_total: "payment_type")" },
        { R"({"expenses": [{"description": 4}]})", Failure::type,
            R"(shift_expense: "description")" },
        { R"({"expenses": [{"created_at": "soon"}]})", Failure::format, "created_at" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        expectShiftFailure(
            [&] { readFlatShift(Json::parse(c.json)); }, c.failure, QString::fromUtf8(c.mentions));
    }
}

TEST(ShiftResourceTest, ReadsTheResourceAndChecksItsType)
{
    const Shift s = readShiftResource(fixtureJson("shift_resource.json"));
    EXPECT_EQ(s.id, "s-17");
    EXPECT_EQ(s.terminalId, 5);
    EXPECT_DOUBLE_EQ(s.openingAmount, 100.0);
    EXPECT_EQ(s.closingAmount, std::nullopt);
    EXPECT_EQ(s.startTime, utc("2026-03-02T08:00:00Z"));
    EXPECT_EQ(s.endTime, std::nullopt);
    EXPECT_EQ(s.updatedAt, utc("2026-03-02T08:00:01.500Z"));
    // A resource without these parts leaves them absent, the same as a bare flat record.
    EXPECT_FALSE(s.salesSummary || s.cashDrawer || s.paymentTotals || s.expenses);

    // The refused type is named in its text form, whatever kind of value it was.
    const std::pair<Json, const char *> wrongTypes[] = {
        { Json("shifts"), "Invalid type: expected shift, got shifts" },
        { Json(5), "Invalid type: expected shift, got 5" },
        { Json(false), "Invalid type: expected shift, got false" },
        { Json(nullptr), "Invalid type: expected shift, got null" },
    };
    for (const auto &[type, message] : wrongTypes) {
        // A fresh copy each time, so only the type differs from a document known to be readable.
        Json wrongType = fixtureJson("shift_resource.json");
        wrongType["data"]["type"] = type;
        // Caught by hand because the whole message is compared here, not just a part of it. If
        // nothing is thrown, ADD_FAILURE reports the value that was wrongly accepted.
        try {
            readShiftResource(wrongType);
            ADD_FAILURE() << "a " << type.dump() << " resource was read as a shift";
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }

    struct Case
    {
        const char *name;
        // Changes one thing in a readable resource, so the failure can only come from that change.
        std::function<void(Json &)> edit;
        Failure failure;
        const char *mentions;
    };
    // Stricter than the flat form, which accepts a numeric id such as 9 and does without
    // start_time and created_at. A missing required key is reported as a type failure, not as a
    // kind of its own.
    const Case cases[] = {
        { "numeric id", [](Json &d) { d["data"]["id"] = 17; }, Failure::type, "id" },
        { "no created_at", [](Json &d) { d["data"]["attributes"].erase("created_at"); },
            Failure::type, R"(shift: "created_at")" },
        { "no start_time", [](Json &d) { d["data"]["attributes"].erase("start_time"); },
            Failure::type, R"(shift: "start_time")" },
        { "terminal as text", [](Json &d) { d["data"]["attributes"]["terminal_id"] = "5"; },
            Failure::type, R"(shift: "terminal_id")" },
        { "bad end time", [](Json &d) { d["data"]["attributes"]["end_time"] = "later"; },
            Failure::format, "end_time" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded again for each case so that edits do not pile up.
        Json d = fixtureJson("shift_resource.json");
        c.edit(d);
        expectShiftFailure([&] { readShiftResource(d); }, c.failure, QString::fromUtf8(c.mentions));
    }
}

TEST(ShiftWriteTest, WritesTheCoreFieldsWithMillisecondTimes)
{
    const Shift open = readShiftResource(fixtureJson("shift_resource.json"));
    // Compared as text, so key order and number form are fixed as well: 100.0 keeps its decimal.
    // The closing amount and end time of an open shift are written as null instead of being left
    // out, and 08:00:01.500Z keeps its milliseconds.
    EXPECT_EQ(dumpJson(open.toJson()),
        QByteArray(R"({"id":"s-17","terminal_id":5,"opening_amount":100.0,"closing_amount":null,)"
                   R"("start_time":"2026-03-02T08:00:00.000Z","end_time":null,)"
                   R"("created_at":"2026-03-02T08:00:00.000Z",)"
                   R"("updated_at":"2026-03-02T08:00:01.500Z"})"));

    const Shift bare
        = readFlatShift(Json::parse(R"({"id": 9, "end_time": "2026-03-02T23:00:00"})"));
    const Json written = bare.toJson();
    // An unknown start is written as null, so reading and writing a bare shift does not invent a
    // time.
    EXPECT_TRUE(written["start_time"].is_null());
    EXPECT_EQ(written["end_time"], "2026-03-02T23:00:00.000"); // local time: no zone
    // The nested parts are not written as null like the core fields; the key is absent altogether.
    EXPECT_FALSE(written.contains("sales_summary"));
}

} // namespace
