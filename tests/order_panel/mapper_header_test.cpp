/*
 * Checks the header that PosOrderMapper makes from an order. Each table row edits the shared order
 * document, reads it into an Order, and compares the resulting header, flattened into one text,
 * with an expected text whose fields stand in the same order. The clock is held at noon on 5
 * January 2026, because the wording of placed and due times depends on the current day. Plain
 * tests after the table cover the header without an order and the day labels, which are given
 * their own current time.
 */
#include "manual_clock.h"
#include "panel_fixture.h"
#include "row_name.h"

#include "shared/components/order_panel/model/pos_order_mapper.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace panel_fixture;

// The terminal's clock in these tests: Monday 5 January 2026, 12:00 local time.
const QDateTime kNow(QDate(2026, 1, 5), QTime(12, 0));

// A local time as the server writes it (UTC).
std::string wire(const QDateTime &local)
{
    // Converting from local time keeps the expected clock times right in whatever time zone the
    // tests run: the mapper's local 11:30 is the 11:30 written here.
    return local.toUTC().toString(Qt::ISODate).toStdString();
}

// The order of fields must stay the same as in row(), or each table row fails. An absent field
// reads "-", and the tone is printed as its enum number.
QString describe(const PosOrderHeader &h)
{
    return QStringList { h.title, opt(h.statusLabel),
        QString::number(static_cast<int>(h.statusTone)),
        h.priority ? QStringLiteral("priority") : QStringLiteral("normal"), opt(h.customerLine),
        opt(h.placeLine), opt(h.timeLine) }
        .join(QLatin1Char('|'));
}

Edit createdAt(const QDateTime &local)
{
    return setOrder("created_at", wire(local));
}

// The edit is applied to a fresh copy of the document; an empty one leaves the document as it is.
struct HeaderCase
{
    const char *name;
    Edit edit;
    QString expected;
};

void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.name;
}

class PosOrderMapperHeader : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(PosOrderMapperHeader, Describes)
{
    // Has to be alive while the mapper runs, as readOnlyHeader is given no current time of its
    // own.
    testing_support::ManualClock clock(kNow);
    // The order is placed 1800 seconds before noon, hence the "Placed 11:30" in most rows. The
    // row's own edit is passed second so that it can replace this time, as the row placed
    // yesterday does.
    const Order order = readOrder(both(createdAt(kNow.addSecs(-1800)), GetParam().edit));
    EXPECT_EQ(describe(PosOrderMapper::readOnlyHeader(&order)), GetParam().expected);
}

const int kAttention = static_cast<int>(PosStatusTone::attention);
const int kNeutral = static_cast<int>(PosStatusTone::neutral);
const int kInfo = static_cast<int>(PosStatusTone::info);

// Builds the expected text in the shape that describe() gives. The time is a QString because some
// rows put a day name from the current locale into it; the other texts are UTF-8 literals.
QString row(const char *title, const char *status, int tone, const char *priority,
    const char *customer, const char *place, const QString &time)
{
    return QStringList { QString::fromUtf8(title), QString::fromUtf8(status), QString::number(tone),
        QString::fromUtf8(priority), QString::fromUtf8(customer), QString::fromUtf8(place), time }
        .join(QLatin1Char('|'));
}

const char *kAda = "Ada Lovelace · 07700 900123";
const char *kAddress = "12 Analytical Row, Leeds, LS1 2AB";

// The due times are counted from noon: 3 * 3600 + 900 seconds is 3 hours 15 minutes, so 15:15. The
// 6th is the next day and reads "Tomorrow", while the 7th gets weekday and date. Those day names
// are formatted with QLocale here too, so the rows hold in other languages. An unknown status
// loses its label even though the document carries a status name, and an unknown order type drops
// the address although the customer's line stays.
INSTANTIATE_TEST_SUITE_P(Table, PosOrderMapperHeader,
    ::testing::Values(
        HeaderCase { "fixture: delivery, ASAP, placed by phone", {},
            row("#7001 · Delivery", "In kitchen", kAttention, "normal", kAda, kAddress,
                "Placed 11:30 by Phone · ASAP") },
        HeaderCase { "an order without a number is #-1", [](Json &j) {
                        orderAttributes(j).erase("order_id");
                    },
            row("#-1 · Delivery", "In kitchen", kAttention, "normal", kAda, kAddress,
                "Placed 11:30 by Phone · ASAP") },
        HeaderCase { "due later today shows the time only",
            setOrder("due_time", wire(kNow.addSecs(3 * 3600 + 900))),
            row("#7001 · Delivery", "In kitchen", kAttention, "normal", kAda, kAddress,
                "Placed 11:30 by Phone · due 15:15") },
        HeaderCase { "due tomorrow names the day",
            setOrder("due_time", wire(QDateTime(QDate(2026, 1, 6), QTime(9, 5)))),
            row("#7001 · Delivery", "In kitchen", kAttention, "normal", kAda, kAddress,
                "Placed 11:30 by Phone · due Tomorrow 09:05") },
        HeaderCase { "due later in the week names weekday and date",
            setOrder("due_time", wire(QDateTime(QDate(2026, 1, 7), QTime(18, 0)))),
            row("#7001 · Delivery", "In kitchen", kAttention, "normal", kAda, kAddress,
                "Placed 11:30 by Phone · due "
                    + QLocale().toString(QDate(2026, 1, 7), QStringLiteral("ddd d MMM"))
                    + " 18:00") },
        HeaderCase { "placed yesterday names that day",
            createdAt(QDateTime(QDate(2026, 1, 4), QTime(23, 50))),
            row("#7001 · Delivery", "In kitchen", kAttention, "normal", kAda, kAddress,
                "Placed " + QLocale().toString(QDate(2026, 1, 4), QStringLiteral("ddd d MMM"))
                    + " 23:50 by Phone · ASAP") },
        HeaderCase { "neither due time nor ASAP",
            both(setOrder("due_asap", false), [](Json &j) {
                // Without an order source the "by Phone" part goes too, so both optional parts of
                // the time line are absent at once.
                j["data"]["relationships"]["order_source"]["data"] = nullptr;
            }),
            row("#7001 · Delivery", "In kitchen", kAttention, "normal", kAda, kAddress,
                "Placed 11:30") },
        HeaderCase { "boosted", setOrder("boosted_at", "2026-01-05T11:45:00Z"),
            row("#7001 · Delivery", "In kitchen", kAttention, "priority", kAda, kAddress,
                "Placed 11:30 by Phone · ASAP") },
        HeaderCase { "a status on the way is info",
            setOrder("order_status_details",
                Json { { "current_status", { { "status", "ontheway" },
                                               { "status_name", "On the way" } } } }),
            row("#7001 · Delivery", "On the way", kInfo, "normal", kAda, kAddress,
                "Placed 11:30 by Phone · ASAP") },
        HeaderCase { "an unknown status code has no label and a neutral tone",
            setOrder("order_status_details",
                Json { { "current_status", { { "status", "teleported" },
                                               { "status_name", "Teleported" } } } }),
            row("#7001 · Delivery", "-", kNeutral, "normal", kAda, kAddress,
                "Placed 11:30 by Phone · ASAP") },
        HeaderCase { "an unknown order type reads as takeaway without an address line",
            setOrder("order_type_code", "drone"),
            row("#7001 · Takeaway", "In kitchen", kAttention, "normal", kAda, "-",
                "Placed 11:30 by Phone · ASAP") },
        HeaderCase { "a customer without names shows the mobile",
            [](Json &j) {
                // One name is missing and the other is empty; both must count as no name, leaving
                // the mobile alone without a separator.
                attributes(j, "customer", "c-1").erase("first_name");
                attributes(j, "customer", "c-1")["last_name"] = "";
            },
            row("#7001 · Delivery", "In kitchen", kAttention, "normal", "07700 900123", kAddress,
                "Placed 11:30 by Phone · ASAP") },
        HeaderCase { "a customer without names or mobile has no line",
            [](Json &j) {
                Json &c = attributes(j, "customer", "c-1");
                c.erase("first_name");
                c.erase("last_name");
                // Blank text counts as no mobile, so the line is absent and not a row of spaces.
                c["mobile"] = "  ";
            },
            row("#7001 · Delivery", "In kitchen", kAttention, "normal", "-", kAddress,
                "Placed 11:30 by Phone · ASAP") },
        HeaderCase { "a table order shows area and table",
            [](Json &j) {
                orderAttributes(j)["order_type_code"] = "table_order";
                // The order points to the table by type and id; the table itself has to be among
                // the included resources under the same pair.
                j["data"]["relationships"]["table"]["data"]
                    = { { "type", "table" }, { "id", "t-4" } };
                // The table in turn points to its area, so the place line is found in two steps:
                // order to t-4, then t-4 to ar-1. It replaces the address that the customer still
                // has.
                j["included"].push_back({ { "type", "table" }, { "id", "t-4" },
                    { "attributes",
                        { { "name", "T4" }, { "covers", 4 }, { "x_size", 1 }, { "y_size", 1 },
                            { "x_position", 0 }, { "y_position", 0 }, { "shape", "square" } } },
                    { "relationships",
                        { { "table_area",
                            { { "data", { { "type", "table_area" }, { "id", "ar-1" } } } } } } } });
                // The name of this area comes before the table's own, giving "Terrace T4".
                j["included"].push_back({ { "type", "table_area" }, { "id", "ar-1" },
                    { "attributes", { { "name", "Terrace" }, { "x_size", 10 }, { "y_size", 8 } } },
                    { "relationships", Json::object() } });
            },
            row("#7001 · Table", "In kitchen", kAttention, "normal", kAda, "Terrace T4",
                "Placed 11:30 by Phone · ASAP") }),
    testing_support::rowName);

TEST(PosOrderMapperHeader, NoOrderSelected)
{
    // A null order is allowed and gives a placeholder title. The tone is attention here, not the
    // neutral of an unknown status.
    const PosOrderHeader h = PosOrderMapper::readOnlyHeader(nullptr);
    EXPECT_EQ(describe(h),
        row("No order selected", "-", kAttention, "normal", "-", "-", QStringLiteral("-")));
}

TEST(PosOrderMapper, DayLabels)
{
    // One minute before midnight, so the checks show that calendar days count and not spans of 24
    // hours: 00:00 is nearly a day earlier and still today, which has no label.
    const QDateTime now(QDate(2026, 1, 5), QTime(23, 59));
    EXPECT_FALSE(PosOrderMapper::dayLabel(QDateTime(QDate(2026, 1, 5), QTime(0, 0)), now));
    // Two minutes after the current time, but already on the next date.
    EXPECT_EQ(
        opt(PosOrderMapper::dayLabel(QDateTime(QDate(2026, 1, 6), QTime(0, 1)), now)), "Tomorrow");
    // The day before is shown by its date, not as "Yesterday"; so is a day a year on.
    EXPECT_EQ(opt(PosOrderMapper::dayLabel(QDateTime(QDate(2026, 1, 4), QTime(12, 0)), now)),
        QLocale().toString(QDate(2026, 1, 4), QStringLiteral("ddd d MMM")));
    // Same day and month as the current date, so a comparison that left out the year would take it
    // for today. The label itself carries no year.
    EXPECT_EQ(opt(PosOrderMapper::dayLabel(QDateTime(QDate(2027, 1, 5), QTime(12, 0)), now)),
        QLocale().toString(QDate(2027, 1, 5), QStringLiteral("ddd d MMM")));
    // Across a year's end.
    EXPECT_EQ(opt(PosOrderMapper::dayLabel(QDateTime(QDate(2027, 1, 1), QTime(8, 0)),
                  QDateTime(QDate(2026, 12, 31), QTime(22, 0)))),
        "Tomorrow");
}

} // namespace
