/*
 * Checks the JSON that PatchCartRequest builds, with no server involved. Table rows run builder
 * calls on a request and compare the dumped text exactly, so the order of the keys counts as much
 * as their values. A second test checks that a refused due time throws and leaves the earlier keys
 * alone.
 */
#include "server/dto/requests/cart_requests.h"
#include "server/dto/requests/patch_cart_request.h"
#include "server/json/json_write.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// A local time is written as its wall clock with no Z or offset, so the expected text does not
// depend on the time zone of the machine running the test.
const QDateTime kLocalDue(QDate(2024, 5, 1), QTime(18, 30), Qt::LocalTime);

struct PatchCase
{
    const char *name;
    std::function<void(PatchCartRequest &)> build;
    const char *body; // the "order" map
};

// How the builders combine: the due time and as-soon-as-possible replace each other, a missing
// order source changes nothing, and a key set again keeps its first place.
TEST(PatchCartRequestTest, BuildersShapeTheOrderMap)
{
    const PatchCase cases[] = {
        { "time after as soon as possible",
            [](PatchCartRequest &r) { r.withDueTime(std::nullopt).withDueTime(kLocalDue); },
            R"({"due_time":"2024-05-01T18:30:00.000"})" },
        { "as soon as possible after a time",
            [](PatchCartRequest &r) { r.withDueTime(kLocalDue).withDueTime(std::nullopt); },
            R"({"due_asap":true})" },
        { "a UTC time keeps its Z",
            [](PatchCartRequest &r) {
                r.withDueTime(QDateTime(QDate(2024, 5, 1), QTime(18, 30, 5, 250), Qt::UTC));
            },
            R"({"due_time":"2024-05-01T18:30:05.250Z"})" },
        { "a time with an offset goes out in UTC",
            [](PatchCartRequest &r) {
                // The offset is 3600 seconds ahead of UTC, so 18:30 goes out as 17:30 with a Z.
                r.withDueTime(QDateTime(QDate(2024, 5, 1), QTime(18, 30), Qt::OffsetFromUTC, 3600));
            },
            R"({"due_time":"2024-05-01T17:30:00.000Z"})" },
        { "a missing order source keeps the earlier one",
            [](PatchCartRequest &r) {
                r.withOrderSourceCode(QStringLiteral("phone")).withOrderSourceCode(std::nullopt);
            },
            R"({"order_source_code":"phone"})" },
        { "a missing order source alone sends nothing",
            [](PatchCartRequest &r) { r.withOrderSourceCode(std::nullopt); }, R"({})" },
        { "an empty coupon takes it off", [](PatchCartRequest &r) { r.withCoupon(QString()); },
            R"({"coupon":""})" },
        { "a key set again keeps its place",
            [](PatchCartRequest &r) {
                // The second coupon replaces the value "A" but not its position, so coupon still
                // comes before customer_id.
                r.withCoupon(QStringLiteral("A"))
                    .withCustomerId(QStringLiteral("1"))
                    .withCoupon(QStringLiteral("B"));
            },
            R"({"coupon":"B","customer_id":"1"})" },
        { "an address with its position",
            [](PatchCartRequest &r) {
                // Only the position is filled in. The text fields left unset are still sent, as
                // null.
                PatchCartAddressRequest a;
                a.lat = 53.8;
                a.lng = -1.5;
                r.withAddress(a);
            },
            R"({"address_attributes":{"lat":53.8,"lng":-1.5,"line1":null,"line2":null,"city":null,"post_code":null}})" },
    };
    for (const PatchCase &c : cases) {
        // A new request for each row, since keys set by one row would otherwise show up in the
        // next.
        PatchCartRequest request;
        c.build(request);
        EXPECT_EQ(dumpJson(request.toJson()),
            QByteArray(R"({"order":)") + QByteArray(c.body) + QByteArray("}"))
            << c.name;
    }
}

TEST(PatchCartRequestTest, AnInvalidDueTimeIsRefused)
{
    PatchCartRequest request;
    request.withCoupon(QStringLiteral("A"));
    EXPECT_THROW(request.withDueTime(QDateTime()), std::invalid_argument);
    // The coupon set beforehand shows that the refused call neither added a due_time nor lost what
    // was already there.
    EXPECT_EQ(dumpJson(request.toJson()), QByteArray(R"({"order":{"coupon":"A"}})"));
}

} // namespace
