// The shift screen's money against a back office that keeps its own books: a cash expense or an
// end of shift whose answer was lost stands until the shift itself shows what became of it, a
// retry goes under the same request id, and the count, the X read and the Z read are made from
// the shift as the server has it when they are asked for.
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "pages/shifts/model/xz_reads_content_state.h"
#include "pages/shifts/xz_reads_content.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_transports.h"
#include "server/json/parsed_json.h"
#include "services/shift_service.h"
#include "services/shift_status_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/end_shift_dialog.h"
#include "utils/app_restart_util.h"

#include "config_asset.h"
#include "escpos_support.h"
#include "fake_printer.h"
#include "http_fixture.h"
#include "row_name.h"
#include "shift_books.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <ostream>

namespace {

using namespace std::chrono_literals;
using http_test::HttpFixture;
using shift_books::Fate;
using shift_books::kShiftPath;
using shift_books::kShiftsPath;
using testing_support::awaitTask;
using testing_support::waitUntil;

// The failure's text, or a null text when the task ended normally.
QString failureText(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The shift screen of open shift 42 as it was when the screen opened, over a back office that
// keeps the shift's books, a real printer service printing on a fake printer and the terminal's
// shift status.
class ShiftScreen : public HttpFixture
{
protected:
    ShiftScreen()
    {
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8(),
            prefs);
        testing_support::registerTestTerminal(*config);
        awaitTask(config->setCustomerPrinter(QStringLiteral("192.168.1.50")));
        PrinterTransportSetup setup;
        setup.resolve = [this](const QString &, quint16) {
            return PrinterEndpoint { printer.host(), printer.port() };
        };
        printers = std::make_shared<PrinterService>(config, setup);
        AppRestartHooks hooks = AppRestartHooks::defaults();
        hooks.delay = 0ms;
        // The restart runs on after a Z read, perhaps past the end of the test: it counts into
        // a counter of its own, never into a fixture that is gone.
        hooks.closeApplication = [counted = closes] { ++*counted; };
        hooks.showSnackBar = [](const QString &) {};
        AppRestartUtil::setHooks(hooks);
    }

    ~ShiftScreen() override
    {
        screen.reset();
        AppRestartUtil::setHooks(AppRestartHooks::defaults());
    }

    // The shift as the books hold it now.
    Shift booksShift() const
    {
        const ParsedJson json
            = ParsedJson::parse(QByteArray::fromStdString(books.shiftJson().dump()));
        return Shift::fromV3Json(json.root());
    }

    XZReadsContentState &open()
    {
        ShiftScreenServices services;
        services.config = config;
        services.status = status;
        services.shifts = [this] { return shifts; };
        services.printers = [this] { return printers; };
        screen = std::make_unique<XZReadsContent>(booksShift(), services, [this] { ++backs; });
        QObject::connect(&screen->state(), &XZReadsContentState::toast, &screen->state(),
            [this](bool, const QString &text) { toasts << text; });
        QObject::connect(&screen->state(), &XZReadsContentState::errorDialog, &screen->state(),
            [this](const QString &text) { errors << text; });
        return screen->state();
    }

    QList<testing_support::RecordedRequest> patches() const
    {
        return server.requestsTo("PATCH", kShiftPath);
    }

    int reads() const { return int(server.requestsTo("GET", kShiftsPath).size()); }

    QString booked() const
    {
        QStringList all;
        for (const shift_books::BookedExpense &e : books.expenses) {
            all << QStringLiteral("%1 %2").arg(e.description).arg(e.amount);
        }
        return all.join(QStringLiteral(", "));
    }

    // "Z read · close shift" pressed: the Z read dialog that opened, or none.
    EndShiftDialog *openZRead()
    {
        auto *button = screen->findChild<PosButton *>(QStringLiteral("shiftEndShift"));
        if (!button || !waitUntil([&] { return button->canPress(); })) {
            return nullptr;
        }
        button->press();
        EndShiftDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = screen->window()->findChild<EndShiftDialog *>()); }, 5s);
        return dialog;
    }

    QStringList paper() const { return printedLines(printer.allBytes()); }

    // The printed line that starts with the text, blanks squeezed; "" when there is none.
    QString paperLine(const QString &start) const
    {
        for (const QString &line : paper()) {
            if (line.startsWith(start)) {
                return line.simplified();
            }
        }
        return QString();
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
    testing_support::FakePrinter printer;
    std::shared_ptr<PrinterService> printers;
    shift_books::ShiftBooks books { server };
    std::shared_ptr<ShiftService> shifts = std::make_shared<ShiftService>(sharedHttp());
    std::shared_ptr<ShiftStatusService> status = std::make_shared<ShiftStatusService>(
        ShiftStatusService::openShiftLoader([this] { return shifts; }));
    std::unique_ptr<XZReadsContent> screen;
    QStringList toasts;
    QStringList errors;
    std::shared_ptr<int> closes = std::make_shared<int>(0);
    int backs = 0;
};

// A lost "Milk £5" stands until the shift shows it (an expense of that description and amount
// that was not there before): then it is said to be recorded and whatever else staff add goes
// out; a retry of Milk goes under Milk's request id.
struct LostExpenseRow
{
    const char *name;
    bool milkThisMorning; // a Milk £5 was on the shift before the lost one
    Fate milkFate;
    const char *next; // what staff add after the loss, each at £5
    int presses; // how often they press Add for it
    const char *warning; // the first press is warned, and this is in the warning; "" for none
    const char *recorded; // "Milk £5.00 was recorded" is told
    const char *added; // the last press says "Expense added: ..."; "" for none
    int patches; // PATCHes in all
    bool retryUnderMilksKey; // the second PATCH carries the first one's request id
    const char *books; // what the back office holds in the end
};

void PrintTo(const LostExpenseRow &row, std::ostream *os)
{
    *os << row.name;
}

class LostExpense : public ShiftScreen, public testing::WithParamInterface<LostExpenseRow>
{
};

TEST_P(LostExpense, IsSettledByTheShiftAndNothingElseIsHeldBack)
{
    const LostExpenseRow &row = GetParam();
    if (row.milkThisMorning) {
        books.book(QStringLiteral("Milk"), 500);
    }
    XZReadsContentState &reads = open();
    books.fates = { row.milkFate };

    const QString lost = failureText(reads.addExpense(500, QStringLiteral("Milk")));
    // One notice that names what may have been recorded and its amount.
    EXPECT_TRUE(lost.contains(QStringLiteral("status unknown"))) << lost.toStdString();
    EXPECT_TRUE(lost.contains(QStringLiteral("Milk \u00a35.00"))) << lost.toStdString();

    QString first;
    QString last;
    for (int i = 0; i < row.presses; ++i) {
        last = failureText(reads.addExpense(500, QString::fromUtf8(row.next)));
        if (i == 0) {
            first = last;
        }
    }

    if (*row.warning) {
        EXPECT_TRUE(first.contains(QString::fromUtf8(row.warning))) << first.toStdString();
    } else {
        EXPECT_TRUE(first.isNull()) << first.toStdString();
    }
    EXPECT_TRUE(last.isNull()) << last.toStdString();
    EXPECT_EQ(toasts.contains(QStringLiteral("Milk \u00a35.00 was recorded")), bool(*row.recorded))
        << toasts.join(QLatin1Char('|')).toStdString();
    if (*row.added) {
        EXPECT_EQ(toasts.value(toasts.size() - 1), QString::fromUtf8(row.added))
            << toasts.join(QLatin1Char('|')).toStdString();
    }
    const auto sent = patches();
    ASSERT_EQ(sent.size(), row.patches);
    if (sent.size() == 2) {
        EXPECT_EQ(sent[1].header("Idempotency-Key") == sent[0].header("Idempotency-Key"),
            row.retryUnderMilksKey);
    }
    EXPECT_EQ(booked(), QString::fromUtf8(row.books));
    // The screen shows what the back office holds.
    EXPECT_EQ(reads.summary().expensesTotal,
        QStringLiteral("\u00a3%1.00").arg(books.expenses.size() * 5));
}

INSTANTIATE_TEST_SUITE_P(Table, LostExpense,
    testing::Values(
        LostExpenseRow { "milkBookedThenBread", false, Fate::bookedAnswerLost, "Bread", 1, "", "y",
            "Expense added: \u00a35.00 - Bread", 2, false, "Milk 500, Bread 500" },
        LostExpenseRow { "milkBookedThenMilkAgain", false, Fate::bookedAnswerLost, "Milk", 1, "",
            "", "Expense added: \u00a35.00 - Milk", 1, false, "Milk 500" },
        LostExpenseRow { "milkBookedWithA502ThenBread", false, Fate::bookedBadGateway, "Bread", 1,
            "", "y", "Expense added: \u00a35.00 - Bread", 2, false, "Milk 500, Bread 500" },
        LostExpenseRow { "milkNotBookedThenBreadIsWarnedThenSent", false, Fate::lostBeforeBooking,
            "Bread", 2, "Milk \u00a35.00", "", "Expense added: \u00a35.00 - Bread", 2, false,
            "Bread 500" },
        LostExpenseRow { "milkNotBookedThenMilkAgainGoesUnderItsId", false, Fate::lostBeforeBooking,
            "Milk", 2, "\u00a35.00", "", "Expense added: \u00a35.00 - Milk", 2, true, "Milk 500" },
        LostExpenseRow { "aMilkOfThisMorningIsNoEvidence", true, Fate::lostBeforeBooking, "Bread",
            2, "Milk \u00a35.00", "", "Expense added: \u00a35.00 - Bread", 2, false,
            "Milk 500, Bread 500" }),
    testing_support::rowName);

// Preferences that refuse writes cannot keep a lost expense past a restart: staff hear so before
// it goes, and for as long as the program runs it still stands, so its retry is not sent again.
TEST_F(ShiftScreen, AnExpenseTheTillCannotNoteIsToldBeforeItGoesAndStillStands)
{
    XZReadsContentState &reads = open();
    prefs->setFailWrites(true);
    int toldBeforeSending = -1;
    QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived, &server,
        [&](const testing_support::RecordedRequest &request) {
            if (request.method == "PATCH" && toldBeforeSending < 0) {
                toldBeforeSending = int(toasts.size());
            }
        });
    books.fates = { Fate::bookedAnswerLost };

    const QString lost = failureText(reads.addExpense(500, QStringLiteral("Milk")));
    EXPECT_TRUE(lost.contains(QStringLiteral("status unknown"))) << lost.toStdString();
    ASSERT_EQ(toldBeforeSending, 1) << toasts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(toasts[0].contains(QStringLiteral("could not note Milk \u00a35.00")))
        << toasts[0].toStdString();

    EXPECT_TRUE(failureText(reads.addExpense(500, QStringLiteral("Milk"))).isNull());
    EXPECT_EQ(patches().size(), 1);
    EXPECT_EQ(booked(), QStringLiteral("Milk 500"));
}

// An end of shift whose answer was lost, or answered 502 after the shift ended, stands like an
// expense: when the shift's status cannot be read it is not sent again, and the till ends the
// shift once the status shows it closed, whether at the next press or when the status service
// learns it on its own.
struct UnknownEndRow
{
    const char *name;
    Fate fate;
    bool statusServiceLearnsFirst; // else staff press again once the status can be read
};

void PrintTo(const UnknownEndRow &row, std::ostream *os)
{
    *os << row.name;
}

class UnknownEnd : public ShiftScreen, public testing::WithParamInterface<UnknownEndRow>
{
};

TEST_P(UnknownEnd, StandsUntilTheStatusShowsTheShiftClosed)
{
    const UnknownEndRow &row = GetParam();
    XZReadsContentState &reads = open();
    QSignalSpy ended(&reads, &XZReadsContentState::shiftEnded);
    books.fates = { row.fate };
    books.readsFail = true;

    EXPECT_FALSE(awaitTask(reads.handleEndShift(9500)));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("status unknown"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("\u00a395.00"))) << errors[0].toStdString();

    // Pressed again while the status still cannot be read: nothing is sent.
    EXPECT_FALSE(awaitTask(reads.handleEndShift(9500)));
    EXPECT_EQ(patches().size(), 1);
    EXPECT_EQ(errors.size(), 2);
    EXPECT_FALSE(reads.endingShift());
    EXPECT_EQ(ended.count(), 0);

    books.readsFail = false;
    if (row.statusServiceLearnsFirst) {
        awaitTask(status->refresh());
        EXPECT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    } else {
        EXPECT_TRUE(awaitTask(reads.handleEndShift(9500)));
        EXPECT_EQ(ended.count(), 1);
    }
    EXPECT_EQ(patches().size(), 1);
    EXPECT_EQ(books.closingAmount, 9500);
    EXPECT_EQ(status->availability(), ShiftAvailability::none);
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownEnd,
    testing::Values(UnknownEndRow { "badGatewayThenPressedAgain", Fate::bookedBadGateway, false },
        UnknownEndRow { "answerLostThenPressedAgain", Fate::bookedAnswerLost, false },
        UnknownEndRow { "badGatewayThenTheStatusServiceLearns", Fate::bookedBadGateway, true },
        UnknownEndRow { "answerLostThenTheStatusServiceLearns", Fate::bookedAnswerLost, true }),
    testing_support::rowName);

// An end lost before the server booked it: the status shows the shift still open, so the next
// press sends the same body under the same request id.
TEST_F(ShiftScreen, ARetriedEndSendsTheSameBodyUnderTheSameId)
{
    XZReadsContentState &reads = open();
    books.fates = { Fate::lostBeforeBooking };
    EXPECT_FALSE(awaitTask(reads.handleEndShift(9500)));
    EXPECT_TRUE(awaitTask(reads.handleEndShift(9500)));

    const auto sent = patches();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent[0].header("Idempotency-Key").isEmpty());
    EXPECT_EQ(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(books.endKey, QString::fromUtf8(sent[0].header("Idempotency-Key")));
}

// The X read prints the shift as the back office has it when it is asked for: an expense added
// on this screen and cash taken elsewhere since the screen opened are on the paper.
TEST_F(ShiftScreen, TheXReadPrintsTheShiftAsItIsNow)
{
    XZReadsContentState &reads = open();
    ASSERT_TRUE(failureText(reads.addExpense(300, QStringLiteral("Petty cash"))).isNull());
    books.takeCash(2000);

    awaitTask(reads.printXRead());

    ASSERT_TRUE(toasts.contains(XZReadsContentState::kXReadPrinted))
        << toasts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(paperLine(QStringLiteral("Petty cash")).endsWith(QStringLiteral("3.00")))
        << paper().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(paperLine(QStringLiteral("Total Expenses:")).endsWith(QStringLiteral("3.00")));
    EXPECT_TRUE(paperLine(QStringLiteral("Expected Cash:")).endsWith(QStringLiteral("117.00")))
        << paperLine(QStringLiteral("Expected Cash:")).toStdString();
    EXPECT_EQ(reads.summary().expectedInDrawer, QStringLiteral("\u00a3117.00"));
}

// A shift that cannot be read prints no X read from figures that may be out of date.
TEST_F(ShiftScreen, AnXReadOfAShiftThatCannotBeReadPrintsNothing)
{
    XZReadsContentState &reads = open();
    books.readsFail = true;

    awaitTask(reads.printXRead());

    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith(XZReadsContentState::kPrintFailed)) << toasts[0].toStdString();
    EXPECT_TRUE(toasts[0].contains(QStringLiteral("could not be read"))) << toasts[0].toStdString();
    EXPECT_TRUE(printer.allBytes().isEmpty());
    EXPECT_FALSE(reads.printing());
}

// A lost expense that was booked is in the count and on the Z read: the shift is read when the
// Z read dialog opens, which also settles the expense.
TEST_F(ShiftScreen, ALostExpenseThatWasBookedIsInTheCountAndOnTheZRead)
{
    XZReadsContentState &reads = open();
    books.fates = { Fate::bookedAnswerLost };
    ASSERT_FALSE(failureText(reads.addExpense(500, QStringLiteral("Milk"))).isNull());

    EndShiftDialog *z = openZRead();
    ASSERT_NE(z, nullptr);
    EndShiftDialogState &count = z->state();
    EXPECT_EQ(count.tenders().value(0).expected, QStringLiteral("\u00a395.00"));
    EXPECT_TRUE(toasts.contains(QStringLiteral("Milk \u00a35.00 was recorded")))
        << toasts.join(QLatin1Char('|')).toStdString();
    for (const char *key : { "9", "5", "00" }) {
        count.onDigit(QString::fromUtf8(key));
    }
    EXPECT_EQ(count.tenders().value(0).variance, QStringLiteral("\u00a30.00"));

    EXPECT_TRUE(awaitTask(count.onEndShiftPressed()));
    EXPECT_TRUE(paperLine(QStringLiteral("Expected Cash:")).endsWith(QStringLiteral("95.00")))
        << paper().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(paperLine(QStringLiteral("Milk")).endsWith(QStringLiteral("5.00")));
    EXPECT_EQ(books.closingAmount, 9500);
    EXPECT_EQ(patches().size(), 2);
}

// When the shift cannot be read the count is not opened against figures that may be out of
// date, and a Z read that cannot be made from the shift as it is now ends nothing.
TEST_F(ShiftScreen, NoCountAndNoEndWithoutAReadOfTheShift)
{
    open();
    books.readsFail = true;
    EXPECT_EQ(openZRead(), nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("could not be read"))) << errors[0].toStdString();

    books.readsFail = false;
    EndShiftDialog *z = openZRead();
    ASSERT_NE(z, nullptr);
    QStringList notices;
    QObject::connect(&z->state(), &EndShiftDialogState::notice, &z->state(),
        [&notices](const QString &text) { notices << text; });
    books.readsFail = true;
    EXPECT_FALSE(awaitTask(z->state().onEndShiftPressed()));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(EndShiftDialogState::kEndFailed)) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("could not be read")));
    EXPECT_TRUE(patches().isEmpty());
    EXPECT_TRUE(printer.allBytes().isEmpty());
    EXPECT_FALSE(z->state().busy());
}

// A shift closed elsewhere (not by an end of this till) takes the screen back to the orders
// once the shift status learns it; nothing restarts.
TEST_F(ShiftScreen, AShiftClosedElsewhereTakesTheScreenBack)
{
    XZReadsContentState &reads = open();
    QSignalSpy ended(&reads, &XZReadsContentState::shiftEnded);
    QSignalSpy gone(&reads, &XZReadsContentState::shiftGone);
    books.ended = true;

    awaitTask(status->refresh());

    ASSERT_EQ(gone.count(), 1);
    EXPECT_EQ(
        gone[0][0].toString(), QStringLiteral("Shift #42 is no longer open on the back office."));
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(*closes, 0);
}

// A shift closed elsewhere refuses the end (422): the till follows the status and ends too, and
// says the count it typed may not be the one the back office holds.
TEST_F(ShiftScreen, AnEndRefusedAsAlreadyClosedEndsOnTheTillAndSaysSo)
{
    XZReadsContentState &reads = open();
    QSignalSpy ended(&reads, &XZReadsContentState::shiftEnded);
    books.ended = true;

    EXPECT_TRUE(awaitTask(reads.handleEndShift(9500)));

    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(toasts,
        QStringList { "Shift #42 was already closed on the back office: the count typed here may "
                      "not be the one it holds." });
    EXPECT_EQ(patches().size(), 1);
    EXPECT_FALSE(books.closingAmount.has_value());
}

} // namespace
