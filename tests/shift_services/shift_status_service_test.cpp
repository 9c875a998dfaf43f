/*
 * Checks how ShiftStatusService shares loads, which answer wins when events overlap, and when
 * listeners are told. A test puts an Answer in next, the service picks it up by calling load() on
 * the fixture, and finishing its release signal lets that load end. The test thus decides whether
 * a second refresh, a local change or the end of the service comes first. The fixture counts loads
 * and collects announced statuses, which are compared with what refresh() returned and what
 * status() holds. The closing test repeats the sharing check over HTTP.
 */
#include "services/shift_status_service.h"

#include "services/shift_service.h"
#include "utils/completion_signal.h"

#include "http_fixture.h"

#include <QCoroSignal>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeResponse;

Shift statusShift(const char *id, double openingAmount = 50)
{
    Shift s;
    s.id = QString::fromLatin1(id);
    s.openingAmount = openingAmount;
    return s;
}

// Gives nullopt for a status without a shift, so a wrong status fails as a plain mismatch instead
// of dereferencing an empty optional.
std::optional<QString> statusShiftId(const ShiftStatus &status)
{
    return status.shift ? std::optional<QString>(status.shift->id) : std::nullopt;
}

// A loader whose answers the test releases by hand, so loads can be overtaken and joined.
class ShiftStatusServiceTest : public ::testing::Test
{
protected:
    // Held by shared_ptr because both the test and a suspended load() need it, even after next
    // points to another answer.
    struct Answer
    {
        CompletionSignal release;
        std::optional<Shift> shift;
        bool fail = false;
    };

    ShiftStatusServiceTest()
    {
        QObject::connect(service.get(), &ShiftStatusService::statusChanged,
            [this](const ShiftStatus &s) { notified.push_back(s); });
    }

    // The answer of the next load, held until released.
    std::shared_ptr<Answer> nextAnswer(std::optional<Shift> shift, bool fail = false)
    {
        next = std::make_shared<Answer>();
        next->shift = std::move(shift);
        next->fail = fail;
        return next;
    }
    // Runs a refresh whose load answers at once.
    ShiftStatus refreshAnswering(std::optional<Shift> shift, bool fail = false)
    {
        // Released before the refresh starts, so load() finds the signal finished and does not
        // suspend.
        nextAnswer(std::move(shift), fail)->release.finish();
        return awaitTask(service->refresh(), 5s);
    }

    QCoro::Task<std::optional<Shift>> load()
    {
        // Counted before any wait or throw, so held and failed loads count too.
        ++loads;
        // The local copy ties this load to the answer that was current when it began; next may be
        // replaced while it waits.
        const std::shared_ptr<Answer> answer = next;
        // A Qt signal is not repeated for late listeners, so waiting for done after it was emitted
        // would hang.
        if (!answer->release.finished()) {
            co_await qCoro(&answer->release, &CompletionSignal::done);
        }
        if (answer->fail) {
            throw std::runtime_error("back office unreachable");
        }
        co_return std::optional<Shift>(answer->shift);
    }

    int loads = 0;
    std::shared_ptr<Answer> next = std::make_shared<Answer>();
    std::vector<ShiftStatus> notified;
    // Declared last and so destroyed first: its loader and the statusChanged handler use the
    // members above.
    std::unique_ptr<ShiftStatusService> service = std::make_unique<ShiftStatusService>(
        [this] { return load(); }, ShiftStatusOptions { 40ms });
};

TEST_F(ShiftStatusServiceTest, RefreshesUnderWayShareOneLoad)
{
    const auto answer = nextAnswer(statusShift("7"));
    QCoro::Task<ShiftStatus> first = service->refresh();
    QCoro::Task<ShiftStatus> second = service->refresh();
    // The first load is still held here, so a count of 1 shows that the second refresh joined it.
    EXPECT_EQ(loads, 1);
    answer->release.finish();
    const ShiftStatus a = awaitTask(std::move(first), 5s);
    const ShiftStatus b = awaitTask(std::move(second), 5s);
    EXPECT_EQ(a.availability, ShiftAvailability::open);
    EXPECT_EQ(statusShiftId(a), QStringLiteral("7"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(service->status(), a);
    EXPECT_EQ(notified.size(), 1u);

    // Once it has ended, the next refresh loads again.
    EXPECT_EQ(refreshAnswering(std::nullopt), ShiftStatus::noneStatus());
    EXPECT_EQ(loads, 2);
}

// Both cases run on one service, so the second starts from the none status left by the first. In
// the first, the server answers shift 7, yet the refresh returns none because markClosed() came
// while the load was held.
TEST_F(ShiftStatusServiceTest, ALoadOvertakenByALocalChangeKeepsItsAnswerToItself)
{
    struct Case
    {
        const char *name;
        std::optional<Shift> serverSays;
        std::function<void(ShiftStatusService &)> localChange;
        ShiftStatus expected;
    };
    const Case cases[] = {
        { "closed here while the server still had it open", statusShift("7"),
            [](ShiftStatusService &s) { s.markClosed(); }, ShiftStatus::noneStatus() },
        { "opened here while the server had none yet", std::nullopt,
            [](ShiftStatusService &s) { s.markOpened(statusShift("8")); },
            ShiftStatus::openStatus(statusShift("8")) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = nextAnswer(c.serverSays);
        QCoro::Task<ShiftStatus> refresh = service->refresh();
        // The load has begun but not ended at this point, which is what makes its answer stale.
        c.localChange(*service);
        answer->release.finish();
        EXPECT_EQ(awaitTask(std::move(refresh), 5s), c.expected);
        EXPECT_EQ(service->status(), c.expected);
        ASSERT_FALSE(notified.empty());
        EXPECT_EQ(notified.back(), c.expected);
    }
    // A load that starts after the change is believed again.
    EXPECT_EQ(refreshAnswering(statusShift("9")), ShiftStatus::openStatus(statusShift("9")));
    EXPECT_EQ(statusShiftId(service->status()), QStringLiteral("9"));
}

// Of the seven updates, three are announced: shift 7, shift 8 and none. New amounts for shift 7
// (80, then 90), a second empty answer and markClosed() on an already empty status add nothing.
TEST_F(ShiftStatusServiceTest, ListenersHearOnlyChanges)
{
    refreshAnswering(statusShift("7", 50));
    ASSERT_EQ(notified.size(), 1u);
    // The same shift again, other figures: the same status.
    EXPECT_EQ(statusShiftId(refreshAnswering(statusShift("7", 80))), QStringLiteral("7"));
    service->markOpened(statusShift("7", 90));
    EXPECT_EQ(notified.size(), 1u);

    refreshAnswering(statusShift("8"));
    refreshAnswering(std::nullopt);
    refreshAnswering(std::nullopt);
    service->markClosed();
    ASSERT_EQ(notified.size(), 3u);
    EXPECT_EQ(statusShiftId(notified.at(1)), QStringLiteral("8"));
    EXPECT_EQ(notified.at(2), ShiftStatus::noneStatus());

    EXPECT_NE(ShiftStatus::unknownStatus(), ShiftStatus::noneStatus());
    // Amounts 1 and 2 must not affect the hash, because statuses that count as equal need equal
    // hashes.
    EXPECT_EQ(qHash(ShiftStatus::openStatus(statusShift("7", 1))),
        qHash(ShiftStatus::openStatus(statusShift("7", 2))));
}

TEST_F(ShiftStatusServiceTest, AFailedLoadAnswersUnknownAndKeepsTheLastStatus)
{
    EXPECT_EQ(refreshAnswering(std::nullopt, true), ShiftStatus::unknownStatus());
    EXPECT_EQ(service->status(), ShiftStatus::unknownStatus());

    refreshAnswering(statusShift("7"));
    // The caller learns that this load failed, while status() still holds shift 7 and listeners
    // hear nothing.
    EXPECT_EQ(refreshAnswering(std::nullopt, true), ShiftStatus::unknownStatus());
    EXPECT_EQ(statusShiftId(service->status()), QStringLiteral("7"));
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(ShiftStatusServiceTest, RefreshesOnStartOnEveryChangeAndEveryPeriodUntilStopped)
{
    BroadcastStream<> changes;
    // This finished answer stays in next, so the later loads of this test also end at once with
    // shift 7.
    nextAnswer(statusShift("7"))->release.finish();
    service->start(changes);
    // A repeated start must add neither a load nor a second listener.
    service->start(changes);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(changes.listenerCount(), 1u);

    changes.add();
    EXPECT_EQ(loads, 2);
    // Two turns of the test's short period.
    EXPECT_TRUE(testing_support::waitUntil([this] { return loads >= 4; }));

    service->stop();
    EXPECT_EQ(changes.listenerCount(), 0u);
    // No period is left running, so only what is already queued could still load.
    EXPECT_FALSE(service->isStarted());
    // Read after stop(), since the number of periodic loads so far depends on timing.
    const int stoppedAt = loads;
    changes.add();
    testing_support::spin();
    EXPECT_EQ(loads, stoppedAt);

    service->start(changes);
    EXPECT_EQ(changes.listenerCount(), 1u);
    EXPECT_EQ(loads, stoppedAt + 1);
}

TEST_F(ShiftStatusServiceTest, ARefreshOutlivingTheServiceStillEnds)
{
    const auto answer = nextAnswer(statusShift("7"));
    QCoro::Task<ShiftStatus> refresh = service->refresh();
    // The service goes while its load is suspended. The fixture that load() uses is still alive,
    // so the load can resume, and the waiting caller gets unknown rather than shift 7.
    service.reset();
    answer->release.finish();
    EXPECT_EQ(awaitTask(std::move(refresh), 5s), ShiftStatus::unknownStatus());
}

class ShiftStatusOverHttpTest : public http_test::HttpFixture
{
};

TEST_F(ShiftStatusOverHttpTest, RefreshesUnderWaySendOneRequest)
{
    const auto answer = std::make_shared<CompletionSignal>();
    server.on("GET", "/api/v3/shifts",
        FakeResponse::json(
            R"({"success": true, "shifts": [{"id": 7, "start_time": "2026-01-05T08:00:00Z"}]})")
            .until(answer));
    const auto http = sharedHttp();
    ShiftStatusService service(ShiftStatusService::openShiftLoader(
        [http] { return std::make_shared<ShiftService>(http); }));
    QCoro::Task<ShiftStatus> first = service.refresh();
    // Waits until the request has reached the server, so the second refresh starts while the first
    // is truly in flight.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1; }));
    QCoro::Task<ShiftStatus> second = service.refresh();
    answer->finish();
    const ShiftStatus a = awaitTask(std::move(first), 5s);
    EXPECT_EQ(awaitTask(std::move(second), 5s), a);
    // The JSON id is the number 7; the shift carries it as text.
    EXPECT_EQ(statusShiftId(a), QStringLiteral("7"));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().query, "open=true");
}

} // namespace
