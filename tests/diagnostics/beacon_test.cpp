/*
 * Runs the heartbeat beacon without real time: the clock is set by hand, timers fire when told to,
 * and the samplers read fields that the test sets. Each beacon takes a snapshot, gives it to the
 * sink and passes it to the store for the history. A case therefore sets the fields, moves the
 * clock, fires the armed period and reads the lines back. The armed period also reveals the mode,
 * 60 s in normal mode and 10 s in fast mode. Store calls are asynchronous, so the history is
 * awaited before it is compared.
 */
#include "services/diagnostics/heartbeat_beacon.h"
#include "services/diagnostics/prefs_diag_store.h"

#include "await.h"
#include "diag_fixture.h"
#include "hand_timers.h"
#include "manual_clock.h"
#include "row_name.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::awaitTask;

namespace {

// Counts the timers the beacon arms, so that a timer left alone can be told from one re-armed
// with the same period.
class CountingTimers final : public Timers
{
public:
    // Counts arming only, not firing. The task is kept by the hand timers, and their handle goes
    // back to the beacon unchanged.
    Handle after(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        ++armedCount;
        return hand.after(delay, std::move(task));
    }
    testing_support::HandTimers hand;
    int armedCount = 0;
};

// A beacon on a hand clock and hand timers, over preferences in memory, whose samplers answer
// what the test sets.
class BeaconTest : public ::testing::Test
{
protected:
    // Builds the beacon but does not start it, so a case can still fill the preferences and
    // counters before it calls start().
    void SetUp() override
    {
        store = std::make_shared<PrefsDiagStore>(std::static_pointer_cast<DiagPreferences>(held));
        HeartbeatBeacon::Samplers s;
        // The samplers capture the fixture and read its fields at the moment of sampling. Changing
        // a field between two beacons is enough to change the next snapshot.
        s.framesTotal = [this] { return framesTotal; };
        // A negative age stands for no known frame and gives an invalid time. Otherwise the time
        // is counted back from the hand clock, so the frame keeps the age that was set, whenever
        // the beacon comes.
        s.lastFrameAt = [this] {
            return lastFrameAgoMs < 0 ? QDateTime() : clock.now().addMSecs(-lastFrameAgoMs);
        };
        s.orderMetrics = [this] { return metrics; };
        s.residentMemoryMb = [] { return qint64(212); };
        // The 5 bytes beyond 4 MiB must disappear from the line, which reports img_mb=4.
        s.imageCache = [] { return std::pair<qint64, qint64>(9, 4 * 1024 * 1024 + 5); };
        s.unfocused = [] { return std::pair<qint64, qint64>(1, 5230); };
        // The snapshot is recorded before the throw, so a case with a failing sink can still
        // compare it with the history.
        s.sink = [this](const DiagSnapshot &snapshot) {
            sent.append(snapshot);
            if (sinkThrows) {
                throw std::runtime_error("callback failed");
            }
        };
        HeartbeatBeacon::Options options;
        options.timers = timers;
        options.lifecycleSource = &source;
        beacon = std::make_unique<HeartbeatBeacon>(std::move(s), store, options);
    }

    // Seconds count from the start and not from the previous call: at(60) and then at(120) are one
    // minute apart.
    void at(qint64 second) { clock.set(start.addSecs(second)); }
    // Runs the armed beacon timer of that period at that second, and the store's writes.
    void beaconAt(qint64 second, std::chrono::milliseconds period)
    {
        // The clock has to move first, because uptime and ages in the snapshot are measured when
        // the timer fires.
        at(second);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(timers->hand.fire(period)) << "no beacon armed at " << period.count() << " ms";
        // The lines are thrown away here. Reading them is a way of waiting until the writes caused
        // by the beacon are done.
        awaitTask(store->readHistory());
    }
    std::vector<std::chrono::milliseconds> armed() const { return timers->hand.armed(); }
    QStringList historyLines()
    {
        QStringList lines;
        for (const DiagHistoryEntry &e : awaitTask(store->readHistory())) {
            lines.append(e.snapshot);
        }
        return lines;
    }

    testing_support::ManualClock clock;
    // Has to be declared after the clock, because members are initialised in order of declaration
    // and this one reads it.
    const QDateTime start = clock.now();
    std::shared_ptr<CountingTimers> timers = std::make_shared<CountingTimers>();
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    // Writes pass straight through unless the test holds them.
    std::shared_ptr<diag_test::HeldDiagPreferences> held
        = std::make_shared<diag_test::HeldDiagPreferences>(prefs);
    std::shared_ptr<PrefsDiagStore> store;
    diag_test::HandFrameSource source;
    qint64 framesTotal = 0;
    qint64 lastFrameAgoMs = -1;
    std::optional<QVariantMap> metrics;
    bool sinkThrows = false;
    QList<DiagSnapshot> sent;
    // Declared last and therefore destroyed first, while the frame source and the fields its
    // samplers read still exist.
    std::unique_ptr<HeartbeatBeacon> beacon;
};

TEST_F(BeaconTest, TheFirstBeaconOpensTheSessionAndStartsAFreshHistory)
{
    // Plays the remains of an earlier session: an old history line, an old last snapshot and an
    // open mark that is false. After the first beacon the old line and the old snapshot must be
    // gone and the mark must be true.
    prefs->setTextList(
        PrefsDiagStore::kHistoryKey, { QStringLiteral(R"({"snapshot": "seq=7 from=before"})") });
    prefs->setText(PrefsDiagStore::kLastSnapshotKey, QStringLiteral("seq=3 older=form"));
    prefs->setFlag(PrefsDiagStore::kSessionOpenKey, false);
    framesTotal = 14;
    lastFrameAgoMs = 16;
    // The last order is placed at second 25, so the beacon at second 60 reports orders_last_s=35.
    // The time is handed over as local text, and the age must still come out right.
    metrics = QVariantMap { { QStringLiteral("totalProcessedOrders"), 12 },
        { QStringLiteral("lastSuccessfulProcessing"),
            start.addSecs(25).toLocalTime().toString(Qt::ISODateWithMs) } };
    beacon->start();
    EXPECT_EQ(armed(), std::vector { std::chrono::milliseconds(60s) });
    beaconAt(60, 60s);

    ASSERT_EQ(sent.size(), 1);
    // "frames" counts since the previous beacon and "frames_total" since the beginning. This is
    // the first beacon, so both are 14.
    const QString line = QStringLiteral(
        "seq=0 uptime_s=60 lifecycle=resumed lifecycle_s=60 frames=14 frames_total=14 "
        "last_frame_ms=16 ws=unknown orders_total=12 orders_last_s=35 rss_mb=212 img_count=9 "
        "img_mb=4 cd_enabled=false mem_pressure_n=0 unfocus_n=1 unfocus_max_ms=5230");
    EXPECT_EQ(sent.first().toLine(), line);
    EXPECT_EQ(historyLines(), QStringList { line });
    const QList<DiagHistoryEntry> history = awaitTask(store->readHistory());
    EXPECT_EQ(history.first().recordedAt, clock.now().toUTC());
    EXPECT_EQ(prefs->flag(PrefsDiagStore::kSessionOpenKey), true);
    EXPECT_FALSE(prefs->contains(PrefsDiagStore::kLastSnapshotKey));
    EXPECT_EQ(armed(), std::vector { std::chrono::milliseconds(60s) }) << "still every minute";
}

// A slow disk may still be opening the session when the next beacons come: their lines land
// after the first one, and the last state is the last beacon's.
TEST_F(BeaconTest, BeaconsWhileTheSessionIsStillBeingOpenedKeepTheirOrder)
{
    beacon->start();
    // Held from here on, the writes of the first beacon are still waiting when the second and
    // third come.
    held->hold();
    for (int i = 1; i <= 3; ++i) {
        framesTotal += 100;
        lastFrameAgoMs = 10;
        at(60 * i);
        // The timer is fired directly, because beaconAt() would also wait for the history while
        // its writes are being held.
        ASSERT_TRUE(timers->hand.fire(60s));
    }
    held->release();
    QStringList order;
    for (const QString &line : historyLines()) {
        // The text before the first space is the sequence number, which is all this case needs to
        // compare the order.
        order.append(line.section(QLatin1Char(' '), 0, 0));
    }
    EXPECT_EQ(order, QStringList({ "seq=0", "seq=1", "seq=2" }));
    EXPECT_EQ(awaitTask(store->readSnapshot()), sent.last().toLine());
    EXPECT_EQ(prefs->flag(PrefsDiagStore::kSessionOpenKey), true);
}

// Numbering starts at 0, so twelve beacons run from seq=0 to seq=11. Keeping ten drops 0 and 1,
// and the line at index i has number i + 2.
TEST_F(BeaconTest, TwelveBeaconsKeepTheLastTenOldestFirst)
{
    beacon->start();
    for (int i = 1; i <= 12; ++i) {
        framesTotal += 100; // frames keep flowing: the beacon stays at its normal period
        lastFrameAgoMs = 10;
        beaconAt(60 * i, 60s);
    }
    const QStringList lines = historyLines();
    ASSERT_EQ(lines.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(lines.at(i).startsWith(QStringLiteral("seq=%1 ").arg(i + 2)))
            << lines.at(i).toStdString();
    }
    // The last beacon saw 100 new frames, and the total is 12 × 100 = 1200.
    EXPECT_TRUE(lines.last().contains(QStringLiteral(" frames=100 frames_total=1200 ")));
}

TEST_F(BeaconTest, ALifecycleTriggerBringsTenSecondBeaconsUntilFiveQuietMinutesHavePassed)
{
    beacon->start();
    // The change takes effect at once and not at the next beacon. A single armed timer of 10 s
    // shows that the one of 60 s has been replaced and not merely joined.
    source.become(AppLifecycle::inactive);
    EXPECT_TRUE(beacon->inFastMode());
    EXPECT_EQ(armed(), std::vector { std::chrono::milliseconds(10s) });
    // While inactive, each beacon extends the window: the last of them at 30 s.
    beaconAt(10, 10s);
    beaconAt(20, 10s);
    beaconAt(30, 10s);
    EXPECT_EQ(sent.last().lifecycle, QStringLiteral("inactive"));
    at(35);
    source.become(AppLifecycle::resumed);
    lastFrameAgoMs = 5;
    // A trigger inside the window extends it and leaves the running timer alone.
    const int armedBefore = timers->armedCount;
    beacon->onMemoryPressure();
    EXPECT_EQ(timers->armedCount, armedBefore);
    qint64 second = 30;
    while (second < 340) {
        second += 10;
        // New frames before each beacon keep the samples healthy. A beacon that finds nothing
        // drawn while resumed is itself a trigger and would keep the window open.
        framesTotal += 60;
        beaconAt(second, 10s);
        // At 330 s the window, which ends at 335 s, is still open and the timer stays at 10 s. The
        // beacon at 340 s falls outside the check and is looked at after the loop.
        if (second < 335) {
            EXPECT_EQ(armed(), std::vector { std::chrono::milliseconds(10s) }) << second;
        }
    }
    // Memory pressure at 35 s moved the end to 335 s: the beacon at 340 s is the first after it.
    EXPECT_EQ(second, 340);
    EXPECT_EQ(armed(), std::vector { std::chrono::milliseconds(60s) });
    EXPECT_FALSE(beacon->inFastMode());
    EXPECT_EQ(sent.last().memPressureN, 1);
    EXPECT_EQ(sent.last().lifecycle, QStringLiteral("resumed"));
    // Resumed at 35 s and measured at 340 s: 340 − 35 = 305.
    EXPECT_EQ(sent.last().lifecycleS, 305);
}

// One row of the table: what a single beacon finds, and whether the beacon must be in fast mode
// afterwards.
struct FastCase
{
    const char *name;
    qint64 frames;
    qint64 lastFrameAgoMs;
    AppLifecycle state;
    bool fast;
};
// gtest finds this overload by itself and prints the row's name instead of the bytes of the
// struct.
void PrintTo(const FastCase &c, std::ostream *os)
{
    *os << c.name;
}

class BeaconFastModeTable : public BeaconTest, public ::testing::WithParamInterface<FastCase>
{
};

TEST_P(BeaconFastModeTable, ABeaconEntersFastModeOnlyOnASuspiciousSample)
{
    const FastCase &c = GetParam();
    beacon->start();
    framesTotal = c.frames;
    lastFrameAgoMs = c.lastFrameAgoMs;
    // The change is a trigger of its own and arms the 10 s timer, so the beacon at second 60 has
    // to be fired with that period. When the state stays resumed, the normal 60 s timer is the one
    // to fire.
    if (c.state != AppLifecycle::resumed) {
        // Changed just before the beacon, after a quiet start.
        at(59);
        beacon->onLifecycleChanged(c.state);
        at(60);
        timers->hand.fire(10s);
        awaitTask(store->readHistory());
    } else {
        beaconAt(60, 60s);
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(beacon->inFastMode(), c.fast);
    EXPECT_EQ(armed(),
        std::vector { c.fast ? std::chrono::milliseconds(10s) : std::chrono::milliseconds(60s) });
}

// The age limit is exclusive: 30000 ms is still healthy and 30001 ms is not. An unknown frame time
// does not count as old, but zero frames while resumed are suspicious even when the last one is
// recent.
INSTANTIATE_TEST_SUITE_P(Table, BeaconFastModeTable,
    ::testing::Values(FastCase { "healthy", 3600, 16, AppLifecycle::resumed, false },
        FastCase { "last frame 30001 ms ago", 3600, 30001, AppLifecycle::resumed, true },
        FastCase { "last frame exactly 30000 ms ago", 3600, 30000, AppLifecycle::resumed, false },
        FastCase { "no frame time known", 3600, -1, AppLifecycle::resumed, false },
        FastCase { "nothing drawn while resumed", 0, 16, AppLifecycle::resumed, true },
        FastCase { "hidden", 3600, 16, AppLifecycle::hidden, true }),
    testing_support::rowName);

// The exception has to stay inside the beacon. Neither the history line nor the mark of the open
// session may be lost because the sink failed.
TEST_F(BeaconTest, ACallbackThatThrowsStillGetsTheLineWritten)
{
    sinkThrows = true;
    framesTotal = 5;
    beacon->start();
    beaconAt(60, 60s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(historyLines(), QStringList { sent.first().toLine() });
    EXPECT_EQ(prefs->flag(PrefsDiagStore::kSessionOpenKey), true);
}

TEST_F(BeaconTest, AStoreThatRefusesTheMarkSkipsThatWriteAndTheSessionIsNotMarkedAgain)
{
    // Only the mark is refused. The first beacon then writes no history line either, because its
    // write goes together with opening the session.
    prefs->setFailWritesOf(PrefsDiagStore::kSessionOpenKey);
    framesTotal = 5;
    beacon->start();
    beaconAt(60, 60s);
    EXPECT_TRUE(historyLines().isEmpty()) << "the first beacon's write is skipped";
    // From here the mark could be written, so its absence at the end proves that the second beacon
    // did not try again. That beacon's own line is stored all the same.
    prefs->setFailWritesOf(QString());
    framesTotal = 10;
    beaconAt(120, 60s);
    EXPECT_EQ(historyLines(), QStringList { sent.last().toLine() });
    EXPECT_FALSE(prefs->contains(PrefsDiagStore::kSessionOpenKey)) << "marked once only";
}

} // namespace
