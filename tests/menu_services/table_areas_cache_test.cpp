/*
 * Checks how long a fetched list of table areas is reused, and by whom. The reads go through a
 * real TableService to a fake server, so the number of GET requests received tells whether a list
 * was kept or fetched. A hand-moved clock lets the tests cross the five-minute limit without
 * waiting.
 */
#include "menu_services_fixture.h"

#include "manual_clock.h"
#include "server/table_service.h"
#include "shared/utils/table_areas_cache/table_areas_cache.h"

namespace {

using namespace std::chrono_literals;

using http_test::HttpFixture;
using table_areas_cache::cachedTableAreas;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::ManualClock;

// The two bodies differ in the number of areas, so the size of a list tells which answer it came
// from.
constexpr const char *kOneArea
    = R"({"data":[{"id":"a-1","type":"table_area","attributes":{"name":"Terrace","x_size":4,"y_size":4},"relationships":{}}]})";
constexpr const char *kTwoAreas
    = R"({"data":[{"id":"a-1","type":"table_area","attributes":{"name":"Terrace","x_size":4,"y_size":4},"relationships":{}},{"id":"a-2","type":"table_area","attributes":{"name":"Bar","x_size":4,"y_size":4},"relationships":{}}]})";

class TableAreasCacheTest : public HttpFixture
{
protected:
    // This answer stands for every read of a test until another is registered.
    TableAreasCacheTest() { server.on("GET", "/api/v3/table_areas", FakeResponse::json(kOneArea)); }

    int areaReads() const { return server.requestsTo("GET", "/api/v3/table_areas").size(); }
    QList<TableArea> read(const std::shared_ptr<TableService> &service)
    {
        return awaitTask(cachedTableAreas(service));
    }

    ManualClock clock;
    std::shared_ptr<TableService> service = std::make_shared<TableService>(sharedHttp());
};

TEST_F(TableAreasCacheTest, ReusesTheListForFiveMinutesThenFetchesAgain)
{
    EXPECT_EQ(read(service).size(), 1);
    EXPECT_EQ(areaReads(), 1);

    // The back office's list changes, but within 300 s the kept list is given.
    server.on("GET", "/api/v3/table_areas", FakeResponse::json(kTwoAreas));
    // Stops 1 ms short of the limit. The next step lands on exactly 300 s, where the entry already
    // counts as expired.
    clock.advance(299s + 999ms);
    EXPECT_EQ(read(service).size(), 1);
    EXPECT_EQ(areaReads(), 1);

    clock.advance(1ms);
    EXPECT_EQ(read(service).size(), 2);
    EXPECT_EQ(areaReads(), 2);

    // The new fetch starts a new five minutes.
    clock.advance(200s);
    // Now 200 s after the second fetch but 500 s after the first. An entry still timed from the
    // first would be fetched a third time.
    EXPECT_EQ(read(service).size(), 2);
    EXPECT_EQ(areaReads(), 2);
}

TEST_F(TableAreasCacheTest, EachServiceObjectHasItsOwnEntry)
{
    // Both services share one transport, so the separate fetches show that entries go by service
    // object and not by connection.
    const auto other = std::make_shared<TableService>(sharedHttp());
    read(service);
    read(other);
    EXPECT_EQ(areaReads(), 2);
    read(service);
    read(other);
    EXPECT_EQ(areaReads(), 2);

    // A service that is gone takes its entry with it: a new one fetches.
    service.reset();
    // The old service is released before this one is made, so the new object may even get the same
    // address. It must still not inherit the old entry.
    service = std::make_shared<TableService>(sharedHttp());
    read(service);
    EXPECT_EQ(areaReads(), 3);
}

TEST_F(TableAreasCacheTest, AFailedReadKeepsNothing)
{
    // A queued answer is used once, ahead of the standing one. The first read fails on it, the
    // second fetches the good list and the third reuses that, which makes two requests.
    server.enqueue("GET", "/api/v3/table_areas", FakeResponse::json(R"({"data":{}})"));
    EXPECT_THROW(read(service), std::exception);
    EXPECT_EQ(read(service).size(), 1);
    EXPECT_EQ(read(service).size(), 1);
    EXPECT_EQ(areaReads(), 2);

    // A failed refresh reaches the caller rather than handing back the old list.
    clock.advance(300s);
    server.enqueue("GET", "/api/v3/table_areas", FakeResponse::json("{}", 500));
    EXPECT_THROW(read(service), std::exception);
    EXPECT_EQ(read(service).size(), 1);
    EXPECT_EQ(areaReads(), 4);
}

TEST_F(TableAreasCacheTest, AClockSetBackFetchesAgain)
{
    read(service);
    // The entry now lies an hour in the future. Its negative age is below 300 s but must not pass
    // as fresh, or the list could be kept far too long.
    clock.advance(-1h);
    read(service);
    EXPECT_EQ(areaReads(), 2);
}

} // namespace
