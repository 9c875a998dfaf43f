// Till shifts through the running program: the first Send of a till without a shift opens one
// with the float counted in, and the header's X/Z control shows the shift screen, prints the
// reads, opens the drawer, records expenses and ends the shift with a Z read.
#include "root_fixture.h"

#include "pages/create_order/create_order_page.h"
#include "pages/payment/unavailable_payment_dialog.h"
#include "pages/shifts/model/xz_reads_content_state.h"
#include "pages/shifts/pos_shift_view.h"
#include "pages/shifts/xz_reads_content.h"
#include "server/json/json_write.h"
#include "shared/components/cash_expense_dialog.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/end_shift_dialog.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/components/opening_drawer_dialog.h"
#include "shared/guards/shift_guard.h"
#include "shared/services/broadcast_service.h"
#include "utils/app_restart_util.h"

#include "fake_printer.h"
#include "hand_timers.h"
#include "manual_clock.h"
#include "record_cases.h"
#include "row_name.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextLayout>

namespace root_test::shift_flow {
namespace {

// Runs till shifts end to end in the real root view, with a fake server, a fake printer and
// hand-fired timers. The fixture starts with no open shift; signIn builds the app,
// putCartOnTheTill gives Send and Pay something to act on, and openShiftScreen switches the server
// to an open shift before pressing the header control. Tests steer each outcome by replacing a
// route before the press that uses it, then check the dialogs, toasts, recorded request bodies and
// printed bytes. Restarting the program is replaced by a counter, so ending a shift leaves the
// test process running.
const QString kShiftTerminal = QStringLiteral("12");

// Signing in with this user opens the shift screen without the manager PIN step.
const QByteArray kManager = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

// The currency symbol here is where the pound signs in the expected labels come from.
const QByteArray kPoundCompany = R"({"data": {"id": "c-1", "type": "company",
    "attributes": {"name": "Acme Pizza", "currency_symbol": "£", "currency": "GBP",
    "white_label": true, "logo": {"url": null}}, "relationships": {}}})";

// A successful answer with an empty list means no shift is open, as opposed to a failed read,
// which leaves the question unsettled.
const QByteArray kNoShift = R"({"success": true, "shifts": []})";

// Agrees with the first-send test: terminal 12 is the one signIn registers, 25.0 is the float
// typed there, and the null end time leaves the shift open.
const QByteArray kStarted = R"({"success": true, "shift": {"id": "77", "terminal_id": 12,
    "opening_amount": 25.0, "start_time": "2026-01-05T12:00:00", "end_time": null}})";

// The order id has to match the cart from putCartOnTheTill, since the confirm route contains it.
const QByteArray kConfirmed = R"({"data": {"id": "o-7", "type": "order", "attributes": {
    "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
    "payment_status": "unpaid", "order_type_code": "take_away", "total": 12.5},
    "relationships": {}}})";

// The tests rely on this fixture being shift 42 with a float of £100.00 and £172.50 expected in
// the drawer.
QByteArray openShift()
{
    return testing_support::fixtureBytes(QStringLiteral("shifts/shift_flat_open.json"));
}

// The open shift as the server answers after an expense of 5.00 for "Petty cash".
QByteArray shiftWithExpense()
{
    // Starts from the same fixture as openShift, so the two answers differ only in the expense and
    // the totals it changes.
    Json json = testing_support::fixtureJson(QStringLiteral("shifts/shift_flat_open.json"));
    json["shift"]["expenses"].push_back(
        { { "amount", 5.0 }, { "description", "Petty cash" }, { "created_at", nullptr } });
    // Adding the entry does not update the totals, so they are set by hand as the server would
    // report them: £172.50 expected in the drawer less the £5.00 expense gives 167.5.
    json["shift"]["cash_drawer"]["cash_expenses"] = 12.5;
    json["shift"]["cash_drawer"]["expected_cash_total"] = 167.5;
    return QByteArray::fromStdString(json.dump());
}

// Shared base of the shift tests. It owns the hand timers handed to the app and the count of
// restart closes, and its lookups return null instead of failing, so a test can wait on them or
// assert that something is absent.
class ShiftFlowInRoot : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        // The throttle lives outside the fixture, so without the reset one test's reports could
        // affect the next.
        shift_guard::resetReportThrottle();
        server.on("GET", "/api/v3/companies", FakeResponse::json(kPoundCompany));
        // This is the starting state; openShiftScreen and single tests register the same route
        // again to change the answer from then on.
        server.on("GET", "/api/v3/shifts", FakeResponse::json(kNoShift));
        server.on("POST", "/api/v3/orders/o-7/confirm", FakeResponse::json(kConfirmed));
        server.on("GET", "/api/v3/payment_methods", FakeResponse::json(R"({"data": []})"));
        server.on("GET", "/api/v3/note_values", FakeResponse::json(R"({"data": []})"));
        // Keeps the program's own hooks except two: no delay before the restart, and a close that
        // only counts. Really closing the application would end the test run.
        AppRestartHooks hooks = app_main::appRestartHooks();
        hooks.delay = 0ms;
        hooks.closeApplication = [this] { ++closes; };
        AppRestartUtil::setHooks(hooks);
    }

    void TearDown() override
    {
        // The close hook captures this fixture, so the defaults go back in before the fixture is
        // destroyed; otherwise a later restart would call into a dead object.
        RootViewTest::TearDown();
        AppRestartUtil::setHooks(AppRestartHooks::defaults());
    }

    // Paired as terminal 12 (a shift needs a numeric terminal id) and signed in.
    void signIn(const QByteArray &user = kUser, QSize size = QSize(1280, 800))
    {
        // One document serves three uses: it is parsed into the record, stored beside it as the
        // raw answer, and returned when the app reads the terminal. The app therefore sees the
        // same terminal before and after a refresh.
        const QByteArray answer
            = terminalDocument(kShiftTerminal, QStringLiteral(R"("api_key": "%1")").arg(kApiKey));
        auto record = readServerDocument(answer, [](const ServerDocument &d) {
            return std::make_shared<TerminalDetails>(
                TerminalDetails::fromJson(d.resource(), d.included()));
        });
        // Registration finishes before the app is built, so the program comes up at sign-in
        // instead of pairing.
        awaitTask(config->registerTerminal(record, answer));
        server.on("GET", "/api/v3/terminals/12", FakeResponse::json(answer));
        server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(user));
        MyAppState::Options options;
        options.pairingDelayMs = kPairingDelayMs;
        // With the hand timers the cash drawer's wait ends when the test fires it, not after real
        // seconds.
        options.cashDrawer.timers = timers;
        // The app is built here because it needs these options and a window size set before it is
        // first shown.
        app = std::make_unique<MyApp>(services(), options);
        app->resize(size);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::signIn; }, 5s));
        typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
        ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::orderTaking; }, 5s));
    }

    // Waits until Send is enabled, which shows the cart has arrived in the panel. It can be called
    // again once a send has cleared the till.
    void putCartOnTheTill()
    {
        Order cart = margheritaCart(QStringLiteral("o-7"));
        services().get<BroadcastService>()->broadCastOrder(cart);
        ASSERT_TRUE(waitUntil(
            [&] { return shown("orderPanelPrimary") && shown("orderPanelPrimary")->isEnabled(); }));
    }

    // Finds a visible widget by name and type, or null. The visibility check matters because
    // hidden widgets remain in the object tree and would otherwise be returned.
    template<typename T = PosPressable> T *shown(const QString &name) const
    {
        for (T *candidate : app->findChildren<T *>(name)) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }
    // Lets a plain literal be passed for the usual pressable; the empty angle brackets select the
    // template above, not this overload.
    PosPressable *shown(const char *name) const { return shown<>(QLatin1String(name)); }

    // For controls that can be visible but still disabled. The widget is looked up afresh on each
    // check, so one that is replaced during the wait does no harm.
    void pressWhenEnabled(const QString &name)
    {
        ASSERT_TRUE(waitUntil([&] {
            PosPressable *p = shown(name);
            return p && p->canPress();
        })) << name.toStdString();
        shown(name)->press();
    }

    // Signed in with a cart on the till, presses `control` and returns the float dialog it
    // opens (none when it did not open).
    OpeningDrawerDialog *floatDialogFrom(const char *control)
    {
        signIn();
        putCartOnTheTill();
        shown(control)->press();
        OpeningDrawerDialog *floatDialog = nullptr;
        // The assignment inside the condition keeps the found dialog for the return; after a
        // timeout it is null, and the callers assert on that.
        waitUntil([&] { return (floatDialog = dialog<OpeningDrawerDialog>()); }, 5s);
        return floatDialog;
    }

    // Dialogs are found by type from the top-level window, not from the app widget. Null means
    // none is visible, which is also how the tests recognise a closed dialog.
    template<typename T> T *dialog() const
    {
        for (T *candidate : app->window()->findChildren<T *>()) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Keys enter an amount from the pence upwards, and "00" adds two digits at once: "5", "00",
    // "0" makes 5000 pence, or £50.00. Each key must exist on the pad, and an unknown name fails
    // with that name in the message.
    void typeKeys(PosKeypad *pad, std::initializer_list<const char *> keys)
    {
        for (const char *key : keys) {
            ASSERT_NE(pad->keyNamed(QString::fromLatin1(key)), nullptr) << key;
            pad->keyNamed(QString::fromLatin1(key))->press();
        }
    }

    // Compares the whole message and does not ask whether the toast is visible, so one that has
    // been hidden but not yet destroyed still counts.
    bool toastShows(const QString &text) const
    {
        for (PosToast *toast : app->window()->findChildren<PosToast *>()) {
            if (toast->message() == text) {
                return true;
            }
        }
        return false;
    }

    // Joined into failure messages, so a timeout shows what the app was saying at the time; also
    // used where only the start of a message is known.
    QStringList toasts() const
    {
        QStringList texts;
        for (PosToast *toast : app->window()->findChildren<PosToast *>()) {
            texts << toast->message();
        }
        return texts;
    }

    // False while the chip is missing as well as when it says something else, so it can be polled
    // from the moment the app appears.
    bool headerSays(const QString &label) const
    {
        auto *chip = shown<PosChip>(QStringLiteral("headerShift"));
        return chip && chip->label() == label;
    }

    XZReadsContent *openShiftScreen()
    {
        // The open shift is served before the press, because the press makes the app ask for the
        // shift. A test that needs another answer later has to register it after this helper
        // returns.
        server.on("GET", "/api/v3/shifts", FakeResponse::json(openShift()));
        press(QStringLiteral("headerShift"));
        // The reads ask anyone but a signed-in manager for a manager's PIN.
        ManagerPinDialog *pin = nullptr;
        // Either result ends the wait, since the signed-in user decides whether a PIN is asked
        // for. Waiting for the PIN dialog alone would time out for a manager.
        const bool asked = waitUntil(
            [&] {
                pin = app->findChild<ManagerPinDialog *>();
                return pin || shown<XZReadsContent>(QStringLiteral("xzReadsContent"));
            },
            5s);
        if (!asked) {
            ADD_FAILURE() << "neither a manager PIN dialog nor the shift screen";
            return nullptr;
        }
        if (pin) {
            // The digits go straight to the dialog's state, as the keypad is not what these tests
            // examine.
            for (const char *digit : { "1", "2", "3", "4" }) {
                pin->state().onDigit(QString::fromUtf8(digit));
            }
        }
        XZReadsContent *screen = nullptr;
        const bool opened = waitUntil(
            [&] {
                screen = shown<XZReadsContent>(QStringLiteral("xzReadsContent"));
                return screen != nullptr;
            },
            5s);
        // Tells apart the likely reasons for a missing screen: an error toast, a float dialog
        // because the shift looked closed, or no shift request at all.
        if (!opened) {
            ADD_FAILURE() << "no shift screen; toasts: " << toasts().join("|").toStdString()
                          << "; float dialog: " << (dialog<OpeningDrawerDialog>() != nullptr)
                          << "; shift requests: "
                          << server.requestsTo("GET", QStringLiteral("/api/v3/shifts")).size();
        }
        return opened ? screen : nullptr;
    }

    // Waits for the control to be visible but not for it to be enabled; pressWhenEnabled does
    // both.
    void press(const QString &name)
    {
        ASSERT_TRUE(waitUntil([&] { return shown(name) != nullptr; })) << name.toStdString();
        shown(name)->press();
    }

    // Shared with the app through its options, so a test can see which waits are armed and fire
    // them.
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    // Counts how often the restart would have closed the program; exactly one close marks a shift
    // that was ended.
    int closes = 0;
};

TEST_F(ShiftFlowInRoot, TheFirstSendOpensAShiftWithTheCountedFloatThenSends)
{
    signIn();
    EXPECT_TRUE(waitUntil([&] { return headerSays(QStringLiteral("Start shift")); }));
    putCartOnTheTill();
    // Registered only now, just before the Send that leads to the start request.
    server.on("POST", "/api/v3/shifts", FakeResponse::json(kStarted));
    shown("orderPanelPrimary")->press();

    OpeningDrawerDialog *floatDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (floatDialog = dialog<OpeningDrawerDialog>()); }, 5s));
    EXPECT_EQ(floatDialog->confirmButton()->label(), QStringLiteral("Start shift \u00b7 £0.00"));
    // A float of nothing cannot be confirmed; the button becomes pressable once an amount has been
    // typed.
    EXPECT_FALSE(floatDialog->confirmButton()->canPress());
    // Four digits read as 2500 pence, so the label and the readout both show £25.00.
    typeKeys(floatDialog->keypad(), { "2", "5", "0", "0" });
    ASSERT_TRUE(waitUntil([&] { return floatDialog->confirmButton()->canPress(); }));
    EXPECT_EQ(floatDialog->confirmButton()->label(), QStringLiteral("Start shift \u00b7 £25.00"));
    EXPECT_EQ(floatDialog->readout()->value(), QStringLiteral("£25.00"));
    floatDialog->confirmButton()->press();

    // Send was pressed once, before the float was asked for. The cart clearing shows that the
    // interrupted send carried on by itself after the shift started.
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s));
    const auto starts = server.requestsTo("POST", QStringLiteral("/api/v3/shifts"));
    ASSERT_EQ(starts.size(), 1);
    // The body is checked up to the start time and after it, as the time itself depends on when
    // the test runs.
    EXPECT_TRUE(starts[0].body.startsWith(
        R"({"shift":{"terminal_id":12,"opening_amount":25.0,"start_time":")"))
        << starts[0].body.toStdString();
    EXPECT_TRUE(starts[0].body.endsWith(R"("}})"));
    EXPECT_TRUE(toastShows(QStringLiteral("Shift started with £25.00 float")))
        << toasts().join("|").toStdString();
    EXPECT_TRUE(waitUntil([&] { return headerSays(QStringLiteral("Shift open")); }));
    EXPECT_EQ(server.requestsTo("POST", QStringLiteral("/api/v3/orders/o-7/confirm")).size(), 1);
    EXPECT_EQ(dialog<OpeningDrawerDialog>(), nullptr);

    // With the shift open, Pay goes past the guard to the payment dialog.
    putCartOnTheTill();
    shown("orderPanelPay")->press();
    ASSERT_TRUE(waitUntil(
        [&] {
            return app->findChild<QWidget *>(QStringLiteral("paymentScreen"))
                || app->findChild<QWidget *>(QStringLiteral("paymentNoTenders"));
        },
        5s));
    EXPECT_EQ(dialog<OpeningDrawerDialog>(), nullptr);
    // Still the one start request from the first send: Pay used the open shift and did not start
    // another.
    EXPECT_EQ(server.requestsTo("POST", QStringLiteral("/api/v3/shifts")).size(), 1);
}

// The float dialog that Pay opens without a shift is Pay's wait, not a send: Send shows no
// spinner behind it.
TEST_F(ShiftFlowInRoot, SendShowsNoSpinnerWhileTheFloatDialogFromPayIsUp)
{
    ASSERT_NE(floatDialogFrom("orderPanelPay"), nullptr);
    // Pending work gets to run first, so a spinner that appears a little late would still be
    // caught.
    settleApp();
    auto *send = shown<PosButton>(QStringLiteral("orderPanelPrimary"));
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isLoading());
}

TEST_F(ShiftFlowInRoot, ACancelledFloatSendsNothing)
{
    OpeningDrawerDialog *floatDialog = floatDialogFrom("orderPanelPrimary");
    ASSERT_NE(floatDialog, nullptr);
    EXPECT_EQ(floatDialog->model().subtitle, shift_guard::kTradingSubtitle);
    floatDialog->cancelButton()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog<OpeningDrawerDialog>() == nullptr; }));
    // The checks below are for requests that must not happen. Looking straight after Cancel would
    // prove nothing, because a request could still be on its way.
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_TRUE(server.requestsTo("POST", QStringLiteral("/api/v3/shifts")).isEmpty());
    EXPECT_TRUE(server.requestsTo("POST", QStringLiteral("/api/v3/orders/o-7/confirm")).isEmpty());
    EXPECT_TRUE(state().cart().has_value()) << "the cart stays on the till";
}

// From the X/Z control the float dialog has no Cancel; a refused start shows why, and then
// offers Cancel so a till whose back office refuses is not locked.
TEST_F(ShiftFlowInRoot, ARefusedStartIsShownThenTheDialogCanBeLeft)
{
    signIn(kManager);
    server.on("POST", "/api/v3/shifts",
        FakeResponse::json(R"({"success": false, "messages": "Terminal is not active"})", 422));
    press(QStringLiteral("headerShift"));
    OpeningDrawerDialog *floatDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (floatDialog = dialog<OpeningDrawerDialog>()); }, 5s));
    EXPECT_FALSE(floatDialog->cancelButton()->isVisible());
    EXPECT_FALSE(floatDialog->closeButton()->isVisible());
    // 5000 pence, the £50.00 that must still be in the readout after the refusal.
    typeKeys(floatDialog->keypad(), { "5", "00", "0" });
    ASSERT_TRUE(waitUntil([&] { return floatDialog->confirmButton()->canPress(); }));
    floatDialog->confirmButton()->press();
    // Cancel was hidden when the dialog opened, so its appearance shows that the refusal has been
    // handled.
    ASSERT_TRUE(waitUntil([&] { return floatDialog->cancelButton()->isVisible(); }, 5s));
    EXPECT_TRUE(toastShows(QStringLiteral("Terminal is not active")))
        << toasts().join("|").toStdString();
    EXPECT_EQ(floatDialog->readout()->value(), QStringLiteral("£50.00")) << "the amount stays";
    floatDialog->cancelButton()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog<OpeningDrawerDialog>() == nullptr; }));
    EXPECT_TRUE(headerSays(QStringLiteral("Start shift")));
}

TEST_F(ShiftFlowInRoot, TheShiftScreenShowsTheOpenShiftInPlaceOfTheMenu)
{
    signIn(kManager);
    XZReadsContent *screen = openShiftScreen();
    ASSERT_NE(screen, nullptr);
    auto *subtitle = shown<QLabel>(QStringLiteral("shiftSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    // The tooltip carries the full subtitle even where the label wraps it. Only its start and end
    // are compared, which leaves out the parts that depend on the clock.
    EXPECT_TRUE(subtitle->toolTip().startsWith(QStringLiteral("Shift #42 \u00b7 started 5 Jan ")))
        << subtitle->toolTip().toStdString();
    EXPECT_TRUE(subtitle->toolTip().endsWith(QStringLiteral("float £100.00")));
    EXPECT_EQ(
        shown<QLabel>(QStringLiteral("shiftExpectedInDrawer"))->text(), QStringLiteral("£172.50"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("shiftSalesTotal"))->text(), QStringLiteral("£250.00"));
    EXPECT_TRUE(shown<QWidget>(QStringLiteral("shiftClosingBox")) != nullptr);
    EXPECT_TRUE(shown<QWidget>(QStringLiteral("orderPanelEmptyTitle")) != nullptr
        || app->findChild<QWidget *>(QStringLiteral("orderPanelEmptyTitle")))
        << "the order panel stays beside it";
    screenshot(QStringLiteral("shift_screen_regular"));
    // The second picture is taken after shrinking the window, so the same shift is captured in
    // both layouts.
    app->resize(1024, 700);
    screenshot(QStringLiteral("shift_screen_compact"));

    press(QStringLiteral("shiftBack"));
    ASSERT_TRUE(waitUntil([&] { return shown<XZReadsContent>("xzReadsContent") == nullptr; }));
}

// The title row names the shift whole on the common till and laptop windows: the title fits
// beside the buttons, and the subtitle takes a second line where it does not, breaking only
// between its parts.
struct TitleRowWindow
{
    const char *name;
    QSize size;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const TitleRowWindow &w, std::ostream *os)
{
    *os << w.name;
}

class ShiftTitleRowInRoot : public ShiftFlowInRoot,
                            public testing::WithParamInterface<TitleRowWindow>
{
};

TEST_P(ShiftTitleRowInRoot, ShowsTheTitleAndTheSubtitleWhole)
{
    // Nearly thirteen hours into the shift, so the duration has all its digits.
    testing_support::ManualClock clock { QDateTime(QDate(2026, 1, 5), QTime(21, 59), Qt::UTC) };
    // The clock is already fixed when the app starts, and the window has the row's size from its
    // first layout on.
    signIn(kManager, GetParam().size);
    ASSERT_NE(openShiftScreen(), nullptr);
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;
    auto *row = shown<QWidget>(QStringLiteral("shiftTitleRow"));
    ASSERT_NE(row, nullptr);
    // Labels exist before they are laid out. The width limit holds the measurements back until
    // both have real room, since a label a few pixels wide would fail every check below.
    ASSERT_TRUE(waitUntil([&] {
        title = shown<QLabel>(QStringLiteral("shiftTitle"));
        subtitle = shown<QLabel>(QStringLiteral("shiftSubtitle"));
        return title && subtitle && title->width() > 40 && subtitle->width() > 40;
    }));

    // Equal text and tooltip mean the title was not shortened, and the measured width then shows
    // that it is not clipped either.
    EXPECT_EQ(title->text().toStdString(), title->toolTip().toStdString());
    EXPECT_LE(
        title->fontMetrics().horizontalAdvance(title->toolTip()), title->contentsRect().width());

    const QString whole = subtitle->toolTip();
    // The clock stands at 21:59 and the shift began at 09:07, which gives 12h 52m.
    EXPECT_TRUE(whole.contains(QStringLiteral("open 12h 52m"))) << whole.toStdString();
    // The label joins the words within a part with no-break spaces, so they are turned back into
    // ordinary spaces before comparing with the tooltip.
    EXPECT_EQ(QString(subtitle->text()).replace(QChar::Nbsp, QLatin1Char(' ')).toStdString(),
        whole.toStdString());
    // Laid out at the label's width, every line it takes fits the label and the label the row,
    // and no part of it is split: each further line starts with the whole of a part.
    const QRect room = subtitle->contentsRect();
    // Repeats the line breaking with the label's own text and font, because a QLabel does not tell
    // where its lines break.
    QTextLayout layout(subtitle->text(), subtitle->font());
    layout.beginLayout();
    qreal height = 0;
    // createLine returns an invalid line once the text is used up, which ends the loop. The width
    // has to be set before a line is measured, as it decides how much text the line takes.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        EXPECT_LE(line.naturalTextWidth(), room.width());
        height += line.height();
    }
    layout.endLayout();
    // Line heights are fractional while the label's rectangle is in whole pixels; the half pixel
    // absorbs the rounding.
    EXPECT_LE(height, room.height() + 0.5) << layout.lineCount() << " lines";
    // The label's bottom edge in the row's coordinates, so a second line that hangs out below the
    // row fails here.
    EXPECT_LE(subtitle->mapTo(row, QPoint(0, subtitle->height())).y(), row->height());
    const QStringList parts = whole.split(QStringLiteral(" \u00b7 "));
    // Starts at the second line, as the first begins with the text itself. A line starting at
    // "float £100.00" passes because a whole part begins there; one starting at "£100.00" would
    // mean the part had been split.
    for (int i = 1; i < layout.lineCount(); ++i) {
        const QString rest = QString(subtitle->text())
                                 .mid(layout.lineAt(i).textStart())
                                 .replace(QChar::Nbsp, QLatin1Char(' '));
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(),
            [&rest](const QString &part) { return rest.startsWith(part); }))
            << "line " << i << ": " << rest.toStdString();
    }
    // The row's identifier gives each window size a screenshot of its own.
    screenshot(QStringLiteral("shift_title_row_%1")
                   .arg(QString::fromStdString(testing_support::rowIdentifier(GetParam().name))));
}

INSTANTIATE_TEST_SUITE_P(Table, ShiftTitleRowInRoot,
    testing::Values(TitleRowWindow { "laptop 1366x768", QSize(1366, 768) },
        TitleRowWindow { "till 1280x800", QSize(1280, 800) },
        TitleRowWindow { "full HD 1920x1080", QSize(1920, 1080) },
        TitleRowWindow { "smallest 1024x768", QSize(1024, 768) }),
    testing_support::rowName);

TEST_F(ShiftFlowInRoot, AnExpenseIsPatchedAndTheScreenShowsTheAnswer)
{
    signIn(kManager);
    ASSERT_NE(openShiftScreen(), nullptr);
    // Only the PATCH answer holds the new expense; the shift list keeps returning the old shift.
    server.on("PATCH", "/api/v3/shifts/42", FakeResponse::json(shiftWithExpense()));
    press(QStringLiteral("shiftCashExpense"));
    CashExpenseDialog *expense = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (expense = dialog<CashExpenseDialog>()); }, 5s));
    // 500 pence, matching the £5.00 on the confirm button.
    typeKeys(expense->findChild<PosKeypad *>(), { "5", "00" });
    // Pressing the category chip also fills in the description, which is checked below before the
    // expense is sent.
    for (auto *chip : expense->findChildren<CategoryChip *>()) {
        if (chip->label() == QStringLiteral("Petty cash")) {
            chip->press();
        }
    }
    ASSERT_TRUE(waitUntil([&] {
        auto *add = expense->findChild<PosButton *>(kAmountDialogConfirm);
        return add->canPress() && add->label() == QStringLiteral("Add expense \u00b7 £5.00");
    }));
    EXPECT_EQ(expense->descriptionField()->toPlainText(), QStringLiteral("Petty cash"));
    expense->findChild<PosButton *>(kAmountDialogConfirm)->press();

    ASSERT_TRUE(waitUntil([&] { return dialog<CashExpenseDialog>() == nullptr; }, 5s));
    const auto patches = server.requestsTo("PATCH", QStringLiteral("/api/v3/shifts/42"));
    ASSERT_EQ(patches.size(), 1);
    // The body names only the new expense, not the shift's existing ones.
    EXPECT_EQ(patches[0].body,
        QByteArray(R"({"expenses_attributes":[{"amount":5.0,"description":"Petty cash"}]})"));
    EXPECT_TRUE(toastShows(QStringLiteral("Expense added: £5.00 - Petty cash")));
    // £167.50 can only have come from the PATCH answer, since reading the shift again would still
    // give £172.50.
    EXPECT_TRUE(waitUntil([&] {
        auto *drawer = shown<QLabel>(QStringLiteral("shiftExpectedInDrawer"));
        return drawer && drawer->text() == QStringLiteral("£167.50");
    }));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("shiftExpensesTotal"))->text(),
        QStringLiteral("Total £12.50"));
}

// An expense whose answer was lost stands for the shift until a read of the shift settles it:
// booked, the next Add records nothing more; not booked, staff are warned once and the Add after
// that sends it again with the same request id; an unreadable shift sends nothing.
struct LostExpenseCase
{
    const char *name;
    bool booked; // the server recorded the first PATCH before its answer was lost
    bool readFails; // the shift cannot be read on the next Add
    int addsAfterTheLoss; // Add pressed this many more times
    int patches; // PATCHes sent in all
    bool closed; // the dialog closed (the expense counts as added)
};

void PrintTo(const LostExpenseCase &c, std::ostream *os)
{
    *os << c.name;
}

class LostExpenseInRoot : public ShiftFlowInRoot,
                          public testing::WithParamInterface<LostExpenseCase>
{
};

// Loses the answer to the first PATCH, sets what a later read of the shift will say, then presses
// Add as often as the row asks and counts what was sent.
TEST_P(LostExpenseInRoot, IsRecordedOnce)
{
    const LostExpenseCase &row = GetParam();
    signIn(kManager);
    ASSERT_NE(openShiftScreen(), nullptr);
    const QString shiftPath = QStringLiteral("/api/v3/shifts/42");
    // The queued answer is used once, for the first PATCH; any later one gets the standing answer
    // with the expense recorded.
    server.enqueue("PATCH", shiftPath, FakeResponse::cutOff());
    server.on("PATCH", shiftPath, FakeResponse::json(shiftWithExpense()));
    press(QStringLiteral("shiftCashExpense"));
    CashExpenseDialog *expense = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (expense = dialog<CashExpenseDialog>()); }, 5s));
    typeKeys(expense->findChild<PosKeypad *>(), { "5", "00" });
    // Set on the state directly, because the category chips have a test of their own.
    expense->state().setDescription(QStringLiteral("Petty cash"));
    auto *add = expense->findChild<PosButton *>(kAmountDialogConfirm);
    ASSERT_TRUE(waitUntil([&] { return add->canPress(); }));
    add->press();
    // The request having arrived is not enough: the app must also have noticed the lost answer and
    // stopped being busy, or the next Add would come too early.
    ASSERT_TRUE(waitUntil([&] {
        return server.requestsTo("PATCH", shiftPath).size() == 1 && !expense->state().busy();
    }));
    // A lost answer does not count as success, so the dialog has to stay open.
    ASSERT_NE(dialog<CashExpenseDialog>(), nullptr);

    // Chooses what the next Add learns about the shift: nothing when the read fails with a 503,
    // the expense when it was booked, or the shift as it was before.
    server.on("GET", "/api/v3/shifts",
        row.readFails ? FakeResponse::json("{}", 503)
                      : FakeResponse::json(row.booked ? shiftWithExpense() : openShift()));
    for (int i = 0; i < row.addsAfterTheLoss && dialog<CashExpenseDialog>(); ++i) {
        // The count is taken before the press, so the wait below can demand a fresh read of the
        // shift from this Add.
        const int reads = int(server.requestsTo("GET", "/api/v3/shifts").size());
        ASSERT_TRUE(waitUntil([&] { return add->canPress(); }));
        add->press();
        // The closed dialog is tested first, so the expense state is not touched once the dialog
        // has gone.
        ASSERT_TRUE(waitUntil([&] {
            return int(server.requestsTo("GET", "/api/v3/shifts").size()) > reads
                && (!dialog<CashExpenseDialog>() || !expense->state().busy());
        }));
    }
    QCoreApplication::processEvents();

    const auto patches = server.requestsTo("PATCH", shiftPath);
    EXPECT_EQ(patches.size(), row.patches);
    // A repeat must carry the first request's key, which is what lets a server recognise the two
    // as one expense.
    for (const auto &patch : patches) {
        EXPECT_FALSE(patch.header("Idempotency-Key").isEmpty());
        EXPECT_EQ(patch.header("Idempotency-Key"), patches.first().header("Idempotency-Key"));
    }
    EXPECT_EQ(dialog<CashExpenseDialog>() == nullptr, row.closed);
    if (row.closed) {
        EXPECT_TRUE(toastShows(QStringLiteral("Expense added: £5.00 - Petty cash")));
    }
    // Covers the row that stops after one further Add: the read showed no expense, so staff are
    // warned and nothing is sent yet.
    if (!row.closed && !row.readFails) {
        EXPECT_TRUE(toastShows(QStringLiteral(
            "Error adding expense: an expense of £5.00 may already have been recorded: check the "
            "shift's expenses. Tap Add again to record it anyway.")))
            << toasts().join(QLatin1Char('|')).toStdString();
    }
    // The new total appears in two ways: the read found the booked expense, or the second PATCH
    // was answered with it. In the other rows the till has received no shift containing the
    // expense.
    if ((row.booked && !row.readFails) || row.patches == 2) {
        EXPECT_TRUE(waitUntil([&] {
            auto *total = shown<QLabel>(QStringLiteral("shiftExpensesTotal"));
            return total && total->text() == QStringLiteral("Total £12.50");
        }));
    }
}

// In the third row the first Add loses its answer, the second reads the shift and warns, and the
// third sends again, giving two PATCHes and a closed dialog. In the last row the expense was
// booked, but the failed read cannot show it, so the dialog stays open after one PATCH.
INSTANTIATE_TEST_SUITE_P(Table, LostExpenseInRoot,
    testing::Values(LostExpenseCase { "bookedBeforeTheAnswerWasLost", true, false, 1, 1, true },
        LostExpenseCase { "notBookedIsWarnedOnce", false, false, 1, 1, false },
        LostExpenseCase { "notBookedIsSentAgainOnTheSecondAdd", false, false, 2, 2, true },
        LostExpenseCase { "anUnreadableShiftSendsNothing", true, true, 1, 1, false }),
    testing_support::rowName);

TEST_F(ShiftFlowInRoot, TheDrawerAndTheXReadGoToTheCustomerPrinter)
{
    testing_support::FakePrinter printer;
    awaitTask(config->setCustomerPrinter(QStringLiteral("127.0.0.1:%1").arg(printer.port())));
    signIn(kManager);
    ASSERT_NE(openShiftScreen(), nullptr);

    press(QStringLiteral("shiftOpenDrawer"));
    // Waits for the full length of the expected sequence, since bytes may arrive in pieces.
    ASSERT_TRUE(waitUntil([&] { return printer.allBytes().size() == 7; }, 5s));
    EXPECT_EQ(printer.allBytes(), QByteArray::fromHex("1b401b70303330"));
    // The connection is held open after the drawer command and closes only when the 3000 ms timer
    // below fires.
    EXPECT_EQ(printer.closedConnectionCount(), 0);
    // Waited for, then fired once: a wait asks its condition more than once.
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(3000ms); }));
    ASSERT_TRUE(timers->fire(3000ms));
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 1; }, 5s));

    // Drops the drawer's bytes, so the checks that follow see the X read alone.
    printer.clear();
    pressWhenEnabled(QStringLiteral("shiftPrintXRead"));
    ASSERT_TRUE(waitUntil([&] { return toastShows(XZReadsContentState::kXReadPrinted); }, 10s))
        << toasts().join("|").toStdString();
    EXPECT_TRUE(printer.allBytes().contains("X READ"));
    EXPECT_TRUE(printer.allBytes().contains("Shift ID: #42"));
}

TEST_F(ShiftFlowInRoot, WithoutACustomerPrinterTheDrawerAndTheReadSayWhy)
{
    signIn(kManager);
    ASSERT_NE(openShiftScreen(), nullptr);
    press(QStringLiteral("shiftOpenDrawer"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return toastShows(QStringLiteral(
                "Failed to open cash drawer: Choose a customer receipt printer in Settings first"));
        },
        5s))
        << toasts().join("|").toStdString();

    pressWhenEnabled(QStringLiteral("shiftPrintXRead"));
    ASSERT_TRUE(waitUntil(
        [&] {
            // Only the start of the message is fixed; the reason for the failure follows it.
            for (const QString &t : toasts()) {
                if (t.startsWith(XZReadsContentState::kPrintFailed)) {
                    return true;
                }
            }
            return false;
        },
        10s))
        << toasts().join("|").toStdString();
    EXPECT_FALSE(toastShows(XZReadsContentState::kXReadPrinted));
}

// Adds a printer and the steps up to a filled-in Z read, so each test only has to choose how the
// server answers the end of the shift.
class ZReadInRoot : public ShiftFlowInRoot
{
protected:
    // The printer is configured before the app starts, and the dialog comes back with the cash
    // already counted. Null means the shift screen or the dialog did not open.
    EndShiftDialog *openZRead()
    {
        awaitTask(config->setCustomerPrinter(QStringLiteral("127.0.0.1:%1").arg(printer.port())));
        signIn(kManager);
        if (!openShiftScreen()) {
            return nullptr;
        }
        press(QStringLiteral("shiftEndShift"));
        EndShiftDialog *z = nullptr;
        waitUntil([&] { return (z = dialog<EndShiftDialog>()); }, 5s);
        if (z) {
            // "1", "7", "0", "00" makes 17000 pence, or £170.00 of counted cash.
            typeKeys(z->findChild<PosKeypad *>(), { "1", "7", "0", "00" });
            waitUntil([&] { return z->state().cashCents() == 17000; });
        }
        return z;
    }

    // Waits for the button to be pressable, which also lets a second attempt follow a failed one.
    void confirm(EndShiftDialog *z)
    {
        ASSERT_TRUE(
            waitUntil([&] { return z->findChild<PosButton *>(kAmountDialogConfirm)->canPress(); }));
        z->findChild<PosButton *>(kAmountDialogConfirm)->press();
    }

    testing_support::FakePrinter printer;
};

TEST_F(ZReadInRoot, TheZReadPrintsEndsTheShiftAndSignsEveryoneOut)
{
    EndShiftDialog *z = openZRead();
    ASSERT_NE(z, nullptr);
    server.on("PATCH", "/api/v3/shifts/42", FakeResponse::json(R"({"success": true,
        "shift": {"id": "42", "terminal_id": 12, "opening_amount": 100.0,
        "start_time": "2026-01-05T09:07:00Z", "end_time": "2026-01-05T12:14:00Z"}})"));
    // Replaces the open shift that openShiftScreen registered, so from here on the server agrees
    // that the shift has ended.
    server.on("GET", "/api/v3/shifts", FakeResponse::json(kNoShift));
    confirm(z);

    // The close comes last, so once it is counted the printing and the end request are done.
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 10s));
    EXPECT_TRUE(printer.allBytes().contains("Z READ - END OF SHIFT"));
    // £170.00 counted less £172.50 expected is -2.50.
    EXPECT_TRUE(printer.allBytes().contains("Variance: -2.50"));
    const auto ends = server.requestsTo("PATCH", QStringLiteral("/api/v3/shifts/42"));
    ASSERT_EQ(ends.size(), 1);
    EXPECT_TRUE(ends[0].body.startsWith(R"({"closing_amount":170.0,"end_time":")"))
        << ends[0].body.toStdString();
    EXPECT_EQ(dialog<EndShiftDialog>(), nullptr);
    // This toast belongs to the restart step, which is why the failing cases check that it is
    // absent.
    EXPECT_TRUE(toastShows(AppRestartUtil::kUnsupportedText)) << toasts().join("|").toStdString();
    EXPECT_EQ(config->user(), nullptr) << "the sign-in is cleared";
}

TEST_F(ZReadInRoot, AFailedEndKeepsTheCountsShowsTheErrorAndDoesNotRestart)
{
    EndShiftDialog *z = openZRead();
    ASSERT_NE(z, nullptr);
    // The shift list still returns the open shift, so the failure cannot be taken for an end that
    // went through.
    server.on("PATCH", "/api/v3/shifts/42",
        FakeResponse::json(R"({"success": false, "messages": "Server error"})", 500));
    confirm(z);
    QWidget *error = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (error = shown<QWidget>(QStringLiteral("errorDialog"))); }, 10s));
    auto *message = error->findChild<QLabel *>(QStringLiteral("errorDialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().startsWith(XZReadsContentState::kEndFailed))
        << message->text().toStdString();
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(toastShows(AppRestartUtil::kUnsupportedText));
    // The counts are compared only after the failed attempt has finished with the dialog.
    ASSERT_TRUE(waitUntil([&] { return !z->state().busy(); }));
    EXPECT_EQ(z->state().cashCents(), 17000);
    // The Z read is printed before the shift is ended, so there is already output although the end
    // failed. Its size is kept to compare after the retry.
    const int printedBytes = int(printer.allBytes().size());
    EXPECT_GT(printedBytes, 0);

    // The retry ends the shift without printing the same Z read again.
    error->findChild<PosPressable *>(QStringLiteral("errorDialogOk"))->press();
    server.on("PATCH", "/api/v3/shifts/42", FakeResponse::json(R"({"success": true,
        "shift": {"id": "42", "terminal_id": 12, "opening_amount": 100.0,
        "end_time": "2026-01-05T12:14:00Z"}})"));
    confirm(z);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 10s));
    EXPECT_EQ(int(printer.allBytes().size()), printedBytes);
}

// The back office refused the end while the shift is still open: the counted cash was never
// booked, so the refusal is shown and the dialog keeps its counts.
TEST_F(ZReadInRoot, ARefusedEndOfAShiftStillOpenIsShown)
{
    EndShiftDialog *z = openZRead();
    ASSERT_NE(z, nullptr);
    // No new shift list is registered, so a status check still finds shift 42 open; that is what
    // separates this refusal from the already closed one below.
    server.on("PATCH", "/api/v3/shifts/42",
        FakeResponse::json(R"({"success": false, "messages": "Closing amount is invalid"})", 422));
    confirm(z);
    QWidget *error = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (error = shown<QWidget>(QStringLiteral("errorDialog"))); }, 10s));
    auto *message = error->findChild<QLabel *>(QStringLiteral("errorDialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().startsWith(XZReadsContentState::kEndFailed))
        << message->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !z->state().busy(); }));
    EXPECT_EQ(closes, 0);
    // The very same dialog is still up, not a new one that has lost the count.
    EXPECT_EQ(dialog<EndShiftDialog>(), z);
    EXPECT_EQ(z->state().cashCents(), 17000);
    EXPECT_FALSE(toastShows(AppRestartUtil::kUnsupportedText));
}

// The back office refused the end as the shift is already closed (on another till, or by an
// earlier end of this one): the shift's status shows it no longer open, so the till ends it too.
TEST_F(ZReadInRoot, AnEndRefusedAsAlreadyClosedEndsOnTheTillWhenTheShiftIsNoLongerOpen)
{
    EndShiftDialog *z = openZRead();
    ASSERT_NE(z, nullptr);
    server.on("PATCH", "/api/v3/shifts/42",
        FakeResponse::json(
            R"({"success": false, "messages": "Shift already closed on another till"})", 422));
    // The refusal has the same status code as in the test above; the empty shift list is what
    // turns it into a finished end.
    server.on("GET", "/api/v3/shifts", FakeResponse::json(kNoShift));
    confirm(z);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 10s));
    EXPECT_EQ(shown<QWidget>(QStringLiteral("errorDialog")), nullptr);
}

// The back office ended the shift but the answer never came: the shift's status says it is no
// longer open, so the end counts as made.
TEST_F(ZReadInRoot, AnEndWhoseAnswerWasLostCountsWhenTheShiftIsNoLongerOpen)
{
    EndShiftDialog *z = openZRead();
    ASSERT_NE(z, nullptr);
    // The connection drops without an answer, so the shift list is the till's only evidence of
    // what happened.
    server.on("PATCH", "/api/v3/shifts/42", FakeResponse::cutOff());
    server.on("GET", "/api/v3/shifts", FakeResponse::json(kNoShift));
    confirm(z);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 10s));
    EXPECT_EQ(shown<QWidget>(QStringLiteral("errorDialog")), nullptr);
}

} // namespace
} // namespace root_test::shift_flow
