/*
 * Runs the app against a scripted server and works its header: exit, menu search, the new-order
 * mark, the order type segment, the shift reads and the delivery minutes. A test scripts its
 * answers, calls signIn() to reach the order-taking screen, then finds controls by object name and
 * presses them. Results are read from the widgets, the shared config and preferences, or the
 * requests the server recorded. An answer registered later for the same route takes over, so its
 * place before or after signIn() decides which request gets it.
 */
#include "root_fixture.h"

#include "pages/create_order/create_order_page.h"
#include "pages/order_hub/order_hub_page.h"
#include "services/diagnostics/prefs_diag_store.h"
#include "services/diagnostics/previous_session_report.h"
#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/header_panel.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/new_order_controller.h"

#include <QLabel>
#include <QLineEdit>

namespace {

using namespace root_test;

using Home = MyAppState::Home;

// Scripted before signIn() this makes the signed-in user a manager; scripted after it, only the
// PIN dialog's request gets the manager.
const QByteArray kManager = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

// The running program signed in on the order-taking screen, its exit and links caught.
class RootHeaderTest : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        pairBeforeStart();
        // Registered before signIn() builds the app, so that the header follows the same
        // controller the tests change.
        newOrders = ControllerRegistry::global().put(std::make_shared<NewOrderController>(false));
        server.on(
            "GET", "/api/v3/terminals/t-31", FakeResponse::json(terminalDocument(kTerminalId)));
        server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kUser));
    }

    // Builds the app, waits for the sign-in screen, enters the PIN and returns once the
    // order-taking screen has a header. The cart goes into the state before the PIN, so the
    // order-taking screen opens with it; with no argument the cart is emptied.
    void signIn(std::optional<Order> cart = std::nullopt)
    {
        MyAppState::Options options;
        options.pairingDelayMs = kPairingDelayMs;
        // Records the code instead of ending the process, which would take the test run down with
        // it.
        options.exitProcess = [this](int code) { exits.push_back(code); };
        options.openUrl = [](const QUrl &) { return true; };
        app = std::make_unique<MyApp>(services(), options);
        app->resize(1280, 800);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
        state().setCart(std::move(cart));
        state().handleSignInPin(QStringLiteral("4821"));
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
        // The home value and the widgets are separate things, so the header is waited for as well.
        ASSERT_TRUE(waitUntil([&] { return header() != nullptr; }));
    }

    // Looked up afresh at each call, because the home screen is replaced as the app moves on; null
    // while there is no home screen.
    HeaderPanel *header() const
    {
        return app->homeScreen() ? app->homeScreen()->findChild<HeaderPanel *>() : nullptr;
    }

    // Several widgets may carry the same object name, so the first visible one is taken, and null
    // means that none is on screen. Controls that are not a PosPressable need their type given, as
    // in shown<PosChip>(name).
    template<typename T = PosPressable> T *shown(const QString &name) const
    {
        for (T *candidate : app->findChildren<T *>(name)) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Presses the control once the header has laid it out (on a busy machine the screen settles
    // after signing in returns).
    void press(const QString &name)
    {
        ASSERT_TRUE(waitUntil([&] { return shown(name) != nullptr; })) << name.toStdString();
        shown(name)->press();
    }

    // The first visible toast's message, or an empty string when no toast is showing.
    QString toastText() const
    {
        for (PosToast *toast : app->findChildren<PosToast *>()) {
            if (toast->isVisible()) {
                return toast->message();
            }
        }
        return {};
    }

    // Hidden toasts count too, so a message is still found after its toast has left the screen, as
    // long as the widget exists.
    QStringList toastTexts() const
    {
        QStringList texts;
        for (PosToast *toast : app->findChildren<PosToast *>()) {
            texts << toast->message();
        }
        return texts;
    }

    std::shared_ptr<NewOrderController> newOrders;
    // One entry per exit call, in order, so a second exit would show up as a second code.
    std::vector<int> exits;
};

TEST_F(RootHeaderTest, ExitYesMarksTheSessionEndedAndExitsWithZero)
{
    // Starts as an open session, so the false expected below can only come from the exit.
    prefs->setFlag(PrefsDiagStore::kSessionOpenKey, true);
    signIn();
    press(QStringLiteral("headerExit"));
    press(QStringLiteral("exitYes"));
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<int> { 0 });
    EXPECT_EQ(prefs->flag(PrefsDiagStore::kSessionOpenKey), false);
    // The next start, with logging on, finds a clean end and reports nothing.
    recorder().clear();
    // A second store over the same preferences reads the flag that the exit wrote, as a new start
    // would.
    awaitTask(reportPreviousSessionIfUnclean(true, std::make_shared<PrefsDiagStore>(prefs)));
    EXPECT_TRUE(recorder().events().isEmpty());
}

TEST_F(RootHeaderTest, TheMenuSearchAnswersFromTheTerminalsMenu)
{
    signIn();
    HeaderMenuSearch *search = header()->menuSearch();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->isReady()) << "the cached menu's search is wired in";
    // The header lays its controls out after the screen settles.
    ASSERT_TRUE(waitUntil([&] { return search->field()->isVisible(); }));
    search->field()->lineEdit()->setFocus();
    search->field()->setText(QStringLiteral("pep"));
    ASSERT_TRUE(waitUntil([&] { return search->resultsPanel() != nullptr; }, 3s));
    QLabel *headline = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The panel is read again on each try, since it may be gone or replaced while the results
        // are being built.
        headline = search->resultsPanel()
            ? search->resultsPanel()->findChild<QLabel *>(QStringLiteral("menuSearchHeadline"))
            : nullptr;
        return headline != nullptr;
    }));
    EXPECT_EQ(headline->text(), QStringLiteral("No results for \"pep\"")) << "an empty menu";
}

TEST_F(RootHeaderTest, ANewWebOrderMarksTrackWhichLeadsToTheHubAndItsOrderSearch)
{
    signIn();
    // Checked before the flag is set, so that the mark seen later is known to come from the
    // controller.
    EXPECT_EQ(shown<QWidget>(QStringLiteral("headerNewOrder")), nullptr);
    newOrders->setHasNewOrder(true);
    ASSERT_TRUE(
        waitUntil([&] { return shown<QWidget>(QStringLiteral("headerNewOrder")) != nullptr; }));
    screenshot(QStringLiteral("order_taking_new_order"));
    press(QStringLiteral("headerPrimary"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderHub; }));
    // Going to the hub through the header clears the mark.
    EXPECT_FALSE(newOrders->hasNewOrder());

    auto *hub = qobject_cast<OrderHubPage *>(app->homeScreen());
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return shown<PosSearchField>(QStringLiteral("headerOrderSearchField")) != nullptr;
    }));
    auto *field = shown<PosSearchField>(QStringLiteral("headerOrderSearchField"));
    EXPECT_EQ(field->lineEdit()->placeholderText(),
        QStringLiteral("Search orders · #, name or postcode"));
    field->setText(QStringLiteral("#12"));
    // Read straight after setText() with no wait: the header's field hands its text to the hub
    // within that call.
    EXPECT_EQ(hub->orderQuery(), QStringLiteral("#12"));
}

TEST_F(RootHeaderTest, TheCartsOrderTypeChoosesTheSegment)
{
    Order cart;
    cart.id = QStringLiteral("o-1");
    cart.orderType = EnumValue<OrderType>(OrderType::delivery);
    // The cart is set before the screen is built, so the segment can be read below without
    // waiting.
    signIn(cart);
    auto *segments
        = app->homeScreen()->findChild<PosSegmentedBase *>(QStringLiteral("headerOrderMode"));
    ASSERT_NE(segments, nullptr);
    EXPECT_EQ(segments->selectedIndex(), 0) << "a delivery cart is a phone order";
}

TEST_F(RootHeaderTest, AnOpenShiftOpensTheReadsOnlyAfterAManagersPin)
{
    server.on("GET", "/api/v3/shifts",
        FakeResponse::json(R"({"success": true, "shift": {"id": "7", "terminal_id": 12,
            "opening_amount": 50, "start_time": "2026-01-05T08:00:00Z"}})"));
    signIn();
    // Only now does the PIN route answer with a manager; the sign-in above got the ordinary user,
    // which is why the dialog is needed.
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kManager));
    press(QStringLiteral("headerShift"));
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() != nullptr; }, 5s));
    EXPECT_TRUE(toastText().isEmpty()) << "nothing opens before the PIN";
    ManagerPinDialog *dialog = app->findChild<ManagerPinDialog *>();
    // No confirm key follows: the fourth digit is enough for the dialog to send the PIN.
    for (const char *digit : { "1", "2", "3", "4" }) {
        dialog->state().onDigit(QString::fromUtf8(digit));
    }
    ASSERT_TRUE(
        waitUntil([&] { return shown<QWidget>(QStringLiteral("xzReadsContent")) != nullptr; }, 5s));
    const auto pins = server.requestsTo("POST", QStringLiteral("/api/v3/users/sign_in_with_pin"));
    // The first request is the sign-in with 4821, the second the dialog's 1234. The assertion also
    // guards last(), which needs a list that is not empty.
    ASSERT_EQ(pins.size(), 2);
    EXPECT_EQ(pins.last().body, QByteArray(R"({"pin":"1234"})"));
}

TEST_F(RootHeaderTest, ASignedInManagerOpensTheReadsWithoutAPin)
{
    server.on("GET", "/api/v3/shifts",
        FakeResponse::json(R"({"success": true, "shift": {"id": "7", "terminal_id": 12,
            "opening_amount": 50, "start_time": "2026-01-05T08:00:00Z"}})"));
    // Replaces the ordinary user from SetUp() before signing in, so the user is a manager from the
    // start.
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kManager));
    signIn();
    press(QStringLiteral("headerShift"));
    ASSERT_TRUE(
        waitUntil([&] { return shown<QWidget>(QStringLiteral("xzReadsContent")) != nullptr; }, 5s));
    // Looked for only once the reads are showing, when a PIN dialog would already have had to
    // appear.
    EXPECT_EQ(app->findChild<ManagerPinDialog *>(), nullptr);
    EXPECT_EQ(server.requestsTo("POST", QStringLiteral("/api/v3/users/sign_in_with_pin")).size(), 1)
        << "only the sign-in itself";
}

TEST_F(RootHeaderTest, DeliveryMinutesGoOutAsTimeThenResumeAndAFailedResumeIsReported)
{
    signIn();
    // Queued answers are used up in order: the first PATCH gets the paused store with 25 minutes,
    // the second gets the 500.
    server.enqueue("PATCH", QStringLiteral("/api/v3/stores"),
        FakeResponse::json(R"({"data": {"id": "s-1", "type": "store", "attributes": {
            "collection_temp_disabled": false, "delivery_temp_disabled": true,
            "collection_time_eta": 20, "delivery_time_eta": 25}}})"));
    server.enqueue("PATCH", QStringLiteral("/api/v3/stores"), FakeResponse::json("{}", 500));
    press(QStringLiteral("headerDeliveryTime"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("pickerTile_4")) != nullptr; }));
    // Ties tile 4 to 25 minutes, the value expected in the first body below.
    EXPECT_EQ(shown(QStringLiteral("pickerTile_4"))->accessibleName(), QStringLiteral("25"));
    shown(QStringLiteral("pickerTile_4"))->press();
    // Searches every toast, shown or hidden, because another message may be up at the same time.
    ASSERT_TRUE(waitUntil([&] {
        return toastTexts().contains(QStringLiteral("Could not update times · try again"));
    }));
    QList<QByteArray> bodies;
    for (const auto &r : server.requestsTo("PATCH", QStringLiteral("/api/v3/stores"))) {
        bodies << r.body;
    }
    // One press on the tile sends two requests, and their order matters: first the minutes, then
    // the resume.
    EXPECT_EQ(bodies,
        (QList<QByteArray> { R"({"store":{"delivery_time_mins":25}})",
            R"({"store":{"delivery_temp_disabled":false}})" }));
    // The first answer's values stay, on screen too.
    EXPECT_EQ(config->terminalDetails()->store->deliveryTimeEta, 25);
    EXPECT_EQ(config->terminalDetails()->store->deliveryTempDisabled, true);
    // The failed resume leaves delivery_temp_disabled true from the first answer, so the chip
    // reads paused and not 25 minutes.
    ASSERT_TRUE(waitUntil([&] {
        auto *chip = shown<PosChip>(QStringLiteral("headerDeliveryTime"));
        return chip && chip->label() == QStringLiteral("Delivery paused");
    }));
}

} // namespace
