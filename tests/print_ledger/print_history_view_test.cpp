// The print history's rows, its actions and questions, and its picture.
#include "ledger_fixture.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/print_history_view.h"
#include "shared/controllers/print_delivery_history.h"

#include "settled_picture.h"
#include "utils/completion_signal.h"

#include <QCoroSignal>

#include <QDir>
#include <QLabel>
#include <QTest>

namespace {

using S = PrintDeliveryStatus;

// What one status must look like in a row. In the table below the retry and close flags agree for
// each status: both are true for prepared, notSent and uncertain, and both false for sending,
// dispatched and resolved.
struct RowCase
{
    const char *name;
    PrintDeliveryStatus status;
    const char *label;
    PosStatusTone tone;
    bool canRetry;
    bool canClose;
    // Compared even where canRetry is false, so a row without the action still needs the plain
    // "Retry" here. Only uncertain differs.
    const char *retryLabel;
};

class HistoryRows : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(HistoryRows, StatusGivesLabelToneAndActions)
{
    const RowCase &c = GetParam();
    testing_support::ManualClock clock;
    // The last argument is the attempt count. A prepared copy has not been tried yet, so it gets
    // 0.
    PrintDeliveryRecord r
        = storedRecord("j", c.status, clock.now(), c.status == S::prepared ? 0 : 1);
    // A completed delivery keeps no payload in the ledger, so the row has to be built without one.
    if (isCompletedPrintDelivery(c.status)) {
        r.payload.reset();
    }
    const PosPrintRecord row = PosPrintRecord::from(r, clock.now());
    EXPECT_EQ(row.statusLabel, c.label);
    EXPECT_EQ(row.tone, c.tone);
    EXPECT_EQ(row.canRetry, c.canRetry);
    EXPECT_EQ(row.canClose, c.canClose);
    EXPECT_EQ(row.retryLabel, c.retryLabel);
    // Order and destination come from the fixture's record, so this text is the same for all
    // statuses.
    EXPECT_EQ(row.document, "Customer \u00b7 Order #7");
}

INSTANTIATE_TEST_SUITE_P(Statuses, HistoryRows,
    ::testing::Values(RowCase { "prepared", S::prepared, "Not sent yet", PosStatusTone::negative,
                          true, true, "Retry" },
        RowCase { "sending", S::sending, "Sending", PosStatusTone::info, false, false, "Retry" },
        RowCase {
            "dispatched", S::dispatched, "Sent", PosStatusTone::positive, false, false, "Retry" },
        RowCase {
            "not_sent", S::notSent, "Not sent", PosStatusTone::negative, true, true, "Retry" },
        RowCase { "uncertain", S::uncertain, "Delivery uncertain", PosStatusTone::attention, true,
            true, "Check & reprint" },
        RowCase { "resolved", S::resolved, "Closed by staff", PosStatusTone::neutral, false, false,
            "Retry" }),
    testing_support::rowName);

TEST(HistoryRowTime, TodayShowsTheTimeOtherDaysTheDateToo)
{
    // The calendar day decides, not the age. The first record is from 23:59 the evening before,
    // only 10 hours and 1 minute before `now`, and still needs its date. Records hold UTC, so the
    // row must convert to local time before it compares days.
    const QDateTime now(QDate(2026, 5, 12), QTime(10, 0), Qt::LocalTime);
    PrintDeliveryRecord r = storedRecord(
        "j", S::notSent, QDateTime(QDate(2026, 5, 11), QTime(23, 59), Qt::LocalTime).toUTC());
    // Month names depend on the locale, so the expected text is formatted the same way instead of
    // written out.
    EXPECT_EQ(PosPrintRecord::from(r, now).time,
        QLocale().toString(r.updated.toLocalTime(), "d MMM HH:mm"));
    // Checks the day against a literal, since the line above would repeat a mistake in the format.
    EXPECT_TRUE(PosPrintRecord::from(r, now).time.contains("11"));
    // One minute past midnight on the same day as `now`: the date is dropped.
    r.updated = QDateTime(QDate(2026, 5, 12), QTime(0, 1), Qt::LocalTime).toUTC();
    EXPECT_EQ(PosPrintRecord::from(r, now).time, "00:01");
}

// A history over a scripted ledger: answers to the questions and the calls it made.
class HistoryActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deliberately out of time order: a is 60 s old, b is new and c is 120 s old, so newest
        // first must give b, a, c. Tests pick records by index here: 0 is uncertain, 1 is notSent.
        ledger = { storedRecord("a", S::uncertain, clock.now().addSecs(-60)),
            storedRecord("b", S::notSent, clock.now()),
            storedRecord("c", S::dispatched, clock.now().addSecs(-120)) };
        ledger[2].payload.reset();
        PrintDeliveryHistory::Operations ops;
        // A coroutine lambda's captures stay in the closure and are not copied into the
        // coroutine's frame, so the closure must outlive each task it starts.
        ops.load = [this]() -> QCoro::Task<QList<PrintDeliveryRecord>> {
            // Read at each load, so a test can let the refresh in SetUp succeed and make a later
            // one fail.
            if (failLoad) {
                throw std::runtime_error("storage");
            }
            co_return QList<PrintDeliveryRecord>(ledger); // a copy: co_return moves from an lvalue
        };
        ops.resolve = [this](PrintDeliveryRecord r) -> QCoro::Task<PrintDeliveryRecord> {
            calls << "resolve " + r.job;
            co_return r;
        };
        ops.resolveAll = [this]() -> QCoro::Task<int> {
            calls << "resolveAll";
            co_return 2;
        };
        ops.retry
            = [this](PrintDeliveryRecord r, bool confirmed) -> QCoro::Task<PrintDeliveryRecord> {
            // The bool is written as a number: a confirmed retry of a is logged as "retry a 1".
            // Logging comes before the throw, so a failing retry is recorded too.
            calls << QStringLiteral("retry %1 %2").arg(r.job).arg(confirmed);
            if (failRetry) {
                throw StateError("Select a printer in Settings before retrying.");
            }
            co_return r;
        };
        history = std::make_unique<PrintDeliveryHistory>(
            std::move(ops), [this](PrintHistoryQuestion q) -> QCoro::Task<bool> {
                // Noted before the answer is given, so a question that is refused counts as asked.
                asked.append(q);
                co_return answer;
            });
        // Each test starts with the three rows already loaded.
        awaitTask(history->refresh());
    }

    testing_support::ManualClock clock;
    QList<PrintDeliveryRecord> ledger;
    std::unique_ptr<PrintDeliveryHistory> history;
    QStringList calls;
    QList<PrintHistoryQuestion> asked;
    bool answer = true;
    bool failLoad = false;
    bool failRetry = false;
};

TEST_F(HistoryActions, NewestFirst)
{
    QStringList jobs;
    for (const auto &r : history->records()) {
        jobs << r.job;
    }
    EXPECT_EQ(jobs, QStringList({ "b", "a", "c" }));
    EXPECT_FALSE(history->loading());
}

TEST_F(HistoryActions, UncertainCopyIsReprintedOnlyAfterConfirmation)
{
    answer = false;
    // The result is dereferenced unchecked, so the id must belong to a loaded record.
    awaitTask(history->retry(*history->recordWithId(ledger[0].id())));
    EXPECT_TRUE(calls.isEmpty()) << "cancel sends nothing";
    answer = true;
    awaitTask(history->retry(*history->recordWithId(ledger[0].id())));
    awaitTask(history->retry(*history->recordWithId(ledger[1].id())));
    // The cancelled first try left no call. The 1 after a is the confirmation; b was not asked
    // about, so it carries 0.
    EXPECT_EQ(calls, QStringList({ "retry a 1", "retry b 0" }));
    EXPECT_EQ(asked,
        QList<PrintHistoryQuestion>(
            { PrintHistoryQuestion::reprintUncertain, PrintHistoryQuestion::reprintUncertain }))
        << "a copy known not to have printed is retried without asking";
    EXPECT_FALSE(history->busy());
}

TEST_F(HistoryActions, FailuresShowOneFixedLineAndKeepTheRows)
{
    failRetry = true;
    awaitTask(history->retry(*history->recordWithId(ledger[1].id())));
    // The operation threw a message about Settings, but the history replaces it with its own
    // constant.
    EXPECT_EQ(history->error(), PrintDeliveryHistory::kRetryError) << "the reason is not shown";
    failLoad = true;
    awaitTask(history->refresh());
    EXPECT_EQ(history->error(), PrintDeliveryHistory::kLoadError);
    // The failed load must not clear the list: these are the three records loaded in SetUp.
    EXPECT_EQ(history->records().size(), 3);
}

TEST_F(HistoryActions, ClosingAsksFirst)
{
    answer = false;
    awaitTask(history->resolveAll());
    // Closing one record and closing all of them each need a yes; with both refused, neither
    // operation runs.
    awaitTask(history->resolve(ledger[1]));
    EXPECT_TRUE(calls.isEmpty());
    answer = true;
    awaitTask(history->resolve(ledger[1]));
    awaitTask(history->resolveAll());
    EXPECT_EQ(calls, QStringList({ "resolve b", "resolveAll" }));
}

TEST_F(HistoryActions, ARowsButtonIsNotFreedWhileItsTapIsDelivered)
{
    // The rows are built again as soon as the history turns busy, from inside the tap's handler.
    for (const char *name : { "printHistoryRetry", "printHistoryResolve" }) {
        SCOPED_TRACE(name);
        PosPrintHistoryView view(history.get(), [] {});
        view.resize(880, 500);
        view.show();
        const QPointer<PosButton> button = view.findChild<PosButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        bool delivering = true;
        bool freedWhileDelivering = false;
        // Watches no longer than the flags live: the old rows may be freed after this round.
        QObject watching;
        // The signal comes from the button's destructor. If that runs while mouseClick is still on
        // the stack, `delivering` is true and the button was freed under its own handler. A
        // deletion left to the event loop comes later and stores false.
        QObject::connect(button.data(), &QObject::destroyed, &watching,
            [&delivering, &freedWhileDelivering] { freedWhileDelivering = delivering; });
        QTest::mouseClick(button.data(), Qt::LeftButton);
        delivering = false;
        EXPECT_FALSE(freedWhileDelivering);
        // The next round needs an idle history, because buttons are disabled while it is busy and
        // a click would do nothing.
        testing_support::waitUntil([&] { return !history->busy(); });
    }
}

TEST_F(HistoryActions, EveryButtonIsDisabledWhileARetryRuns)
{
    // Declared before the history, so it outlives the suspended retry that refers to it.
    CompletionSignal release;
    PrintDeliveryHistory::Operations ops;
    ops.load = [this]() -> QCoro::Task<QList<PrintDeliveryRecord>> {
        co_return QList<PrintDeliveryRecord>(ledger);
    };
    ops.retry = [&release](PrintDeliveryRecord r, bool) -> QCoro::Task<PrintDeliveryRecord> {
        // Holds the retry open until the test calls finish(), which leaves time to look at the
        // busy state.
        co_await qCoro(&release, &CompletionSignal::done);
        co_return r;
    };
    // No question handler is needed: the record retried here is notSent, which is retried without
    // asking.
    PrintDeliveryHistory slow(std::move(ops), {});
    awaitTask(slow.refresh());
    PosPrintHistoryView view(&slow, [] {});
    view.resize(880, 500);
    view.show();
    // Looks the controls up afresh on each call. Rows are rebuilt when the busy state changes, so
    // a list kept from before could hold freed buttons.
    const auto pressables = [&view] { return view.findChildren<PosPressable *>(); };
    // Keeps the loops below from passing over an empty list.
    ASSERT_GE(pressables().size(), 5);

    // A QCoro task runs at once up to its first suspension, so the history is already busy when
    // this returns.
    QCoro::Task<void> retry = slow.retry(ledger[1]);
    EXPECT_TRUE(slow.busy());
    for (PosPressable *control : pressables()) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    release.finish();
    awaitTask(std::move(retry));
    EXPECT_FALSE(slow.busy());
    for (PosPressable *control : pressables()) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
}

QList<PrintDeliveryRecord> oneOfEach(const QDateTime &now)
{
    QList<PrintDeliveryRecord> records;
    const QList<S> statuses
        = { S::prepared, S::sending, S::dispatched, S::notSent, S::uncertain, S::resolved };
    for (int i = 0; i < statuses.size(); ++i) {
        // Each record is a minute older than the one before. Attempts alternate after the first:
        // sending (i = 1) gets 1 + 1 = 2, dispatched (i = 2) gets 1 + 0 = 1, and prepared stays at
        // 0.
        PrintDeliveryRecord r = storedRecord(QStringLiteral("job%1").arg(i), statuses[i],
            now.addSecs(-60 * i), statuses[i] == S::prepared ? 0 : 1 + i % 2);
        r.order = QString::number(1040 + i);
        if (isCompletedPrintDelivery(statuses[i])) {
            r.payload.reset();
        }
        // Gives the picture one row with a printer name but no address to send to.
        if (statuses[i] == S::prepared) {
            r.target.reset();
            r.printerName = QStringLiteral("Kitchen \u2014 copy 1");
        }
        records << r;
    }
    // Index 4 is the uncertain record. Moved to the day before, it shows a date beside its time
    // and becomes the oldest. The index depends on the order of `statuses`.
    records[4].updated = now.addDays(-1);
    return records;
}

TEST(HistoryPicture, EveryStatusAsStaffSeeIt)
{
    testing_support::ManualClock clock(QDateTime(QDate(2026, 5, 12), QTime(14, 30), Qt::UTC));
    PrintDeliveryHistory::Operations ops;
    const QList<PrintDeliveryRecord> records = oneOfEach(clock.now());
    ops.load = [records]() -> QCoro::Task<QList<PrintDeliveryRecord>> {
        co_return QList<PrintDeliveryRecord>(records);
    };
    PrintDeliveryHistory history(std::move(ops), {});
    awaitTask(history.refresh());
    PosPrintHistoryView view(&history, [] {});
    view.resize(880, 640);
    view.show();

    ASSERT_NE(view.findChild<QWidget *>("printHistoryRow_5"), nullptr);
    const auto pills = view.findChildren<PosStatusPill *>("printHistoryRowStatus");
    ASSERT_EQ(pills.size(), 6);
    // Three of the six records are still open: prepared, notSent and uncertain. Each offers both
    // retry and close.
    EXPECT_EQ(view.findChildren<PosButton *>("printHistoryRetry").size(), 3);
    EXPECT_EQ(view.findChildren<PosButton *>("printHistoryResolve").size(), 3);
    QStringList details;
    for (auto *label : view.findChildren<QLabel *>("printHistoryRowDetail")) {
        details << label->text();
    }
    EXPECT_TRUE(details.contains("Printer not configured"));
    // Both counts occur in the records, so the singular and the plural wording are each checked.
    EXPECT_TRUE(details.contains("1 attempt"));
    EXPECT_TRUE(details.contains("2 attempts"));
    EXPECT_TRUE(view.findChild<QWidget *>("printHistoryCloseAll")->isVisible());

    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/print_history");
    QDir().mkpath(dir);
    // No pixels are compared: the test only requires that a picture was made, and saves it under
    // the build directory.
    const QImage picture = testing_support::settledPicture(&view);
    EXPECT_FALSE(picture.isNull());
    picture.save(dir + "/every_status.png");
}

TEST(HistoryPicture, EmptyLedgerSaysSoAndOffersNoCloseAll)
{
    PrintDeliveryHistory::Operations ops;
    // An empty list is a successful load, so the view must show its empty text and not an error.
    ops.load = []() -> QCoro::Task<QList<PrintDeliveryRecord>> { co_return {}; };
    PrintDeliveryHistory history(std::move(ops), {});
    awaitTask(history.refresh());
    PosPrintHistoryView view(&history, [] {});
    view.resize(880, 400);
    view.show();
    auto *empty = view.findChild<QLabel *>("printHistoryEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "No saved print deliveries.");
    // isVisible() is false for any child of a window not yet shown, so this means something only
    // after view.show().
    EXPECT_FALSE(view.findChild<QWidget *>("printHistoryCloseAll")->isVisible());
}

} // namespace
