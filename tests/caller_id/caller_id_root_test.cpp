// The incoming-call pop-up in the running program: the start-up's controller registry, the root
// view and its order-taking screen against the fake back office's HTTP routes and "cable".
#include "root_fixture.h"

#include "pages/create_order/create_order_page.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "root/controller_setup.h"
#include "shared/components/caller_id_popup.h"
#include "shared/controllers/caller_id_controller.h"

#include "fake_push_channel.h"
#include "log_capture.h"
#include "manual_clock.h"

#include <QTest>

namespace {

using namespace root_test;
using Home = MyAppState::Home;

// Compared as text with the subscriptions the server has seen, so it must match what the program
// sends character for character.
const QString kChannel = QStringLiteral(R"({"channel":"CallcentreWebhooksChannel"})");
// The fake server answers the search under exactly this query. The number is +44 7700 900123
// without its country code and space.
const QString kSearchQuery
    = QStringLiteral("search_term=7700900123&sort_order=desc&sort_attribute=updated_at");
// The 77 is the id in the message ring() sends; change one and the other has to follow.
const QString kAckPath = QStringLiteral("/new_api_v2/action_cable_notifications/77");

// One customer in two shapes. The search answer wraps the customer in a list and has no lifetime
// figures; the full record is a single object that has them. The tests use this difference to tell
// how far the look-up has come.
QByteArray customerDocument(bool full)
{
    const QString lifetime = full
        ? QStringLiteral(R"(, "lifetime_orders_count": 1, "lifetime_orders_value": "12.5")")
        : QString();
    // The three places are filled in one go: %1 and %3 open and close the list or stay empty, and
    // %2 begins with its own comma so that it can follow the mobile number.
    return QStringLiteral(R"({"data": %1{"id": "41", "type": "customer", "attributes": {
        "first_name": "Ann", "last_name": "Lee", "mobile": "07700900123"%2},
        "relationships": {"addresses": {"data": [{"id": "a-1", "type": "address"}]}}}%3,
        "included": [{"id": "a-1", "type": "address", "attributes": {"line1": "12 Mill Lane",
        "city": "Demotown", "post_code": "DT1 2AB"}}]})")
        .arg(full ? QString() : QStringLiteral("["), lifetime,
            full ? QString() : QStringLiteral("]"))
        .toUtf8();
}

class CallerIdInRoot : public RootViewTest
{
protected:
    // Sets up the answers for a call that goes well; a test wanting a slow or failing one
    // registers the same route again before it starts the program.
    void SetUp() override
    {
        RootViewTest::SetUp();
        platform::CrashReportClient::install(&recorder());
        server.on("GET", kAckPath, FakeResponse::json("{}"));
        server.on(
            "GET", "/api/v3/customers", kSearchQuery, FakeResponse::json(customerDocument(false)));
        server.on("GET", "/api/v3/customers/41", FakeResponse::json(customerDocument(true)));
        server.cable().setPingInterval(0ms);
    }

    void TearDown() override
    {
        // The fixture's share in the controller is given up before the base takes down what the
        // controller works with.
        controller.reset();
        RootViewTest::TearDown();
    }

    // Paired, caller ID on in the terminal's record, the start-up's controllers registered, signed
    // in on the order-taking screen with the call-centre socket subscribed.
    void startWithCallerId()
    {
        // The order matters: the terminal is paired and the routes are in place before the program
        // starts, and the controllers are registered before startApp(). An ASSERT that fails in
        // here ends only this helper, not the test that called it.
        pairBeforeStart();
        server.on("GET", "/api/v3/terminals/t-31",
            FakeResponse::json(terminalDocument(kTerminalId,
                QStringLiteral(
                    R"("caller_id": true, "caller_id_popup": true, "caller_id_type": "cloud")"))));
        server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kUser));
        app_main::fillControllerRegistry(services(), ControllerRegistry::global());
        controller = ControllerRegistry::global().findOrNull<CallerIdController>();
        ASSERT_TRUE(controller);
        startApp();
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
        typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
        // The wait for the subscription comes last because a call broadcast before it would reach
        // nobody.
        ASSERT_TRUE(waitUntil(
            [&] { return server.cable().subscribedIdentifiers() == QStringList { kChannel }; },
            5s));
    }

    CallerIdPopupLayer *layer() const { return app->findChild<CallerIdPopupLayer *>(); }
    // Null while the layer is hidden, so a test waiting for the card also waits for it to be
    // visible.
    CallerIdPopup *card() const
    {
        auto *l = layer();
        return l && l->isVisible() ? l->card() : nullptr;
    }
    // Null while another screen, such as the hub, is the home screen.
    CreateOrderPage *orderPage() const
    {
        return qobject_cast<CreateOrderPage *>(app->homeScreen());
    }

    // The broadcast of the acceptance case, through the back office's channel.
    void ring()
    {
        // The broadcast returns how many subscribers it reached; exactly one shows that the
        // program is listening, and only once.
        ASSERT_EQ(server.cable().broadcast(kChannel,
                      R"({"id": 77, "body": {"number": "+44 7700 900123", "call_id": "c-1"}})"),
            1);
    }

    // Starts at the real time instead of the clock's usual start, and moves only when a test
    // advances it.
    testing_support::ManualClock clock { QDateTime::currentDateTime() };
    testing_support::LogCapture logs;
    std::shared_ptr<CallerIdController> controller;
};

TEST_F(CallerIdInRoot, ACallShowsTheCallerAndOpenCustomerOpensThemOnTheOrderScreen)
{
    startWithCallerId();
    // The key travels in the socket's address, which is why the end of this test looks for it in
    // the logs and crash reports.
    EXPECT_EQ(
        server.cable().socketQueries(), QStringList { QStringLiteral("x-api-key=") + kApiKey });
    EXPECT_EQ(server.cable()
                  .clientFrameTexts()
                  .filter(QStringLiteral("CallcentreWebhooksChannel"))
                  .size(),
        1);
    // Drops the requests made during start-up, so that the counts below belong to the call alone.
    server.clearRequests();

    ring();
    // The search answer has no lifetime figures and gives no chip, so a chip means that the full
    // record has arrived too.
    ASSERT_TRUE(waitUntil(
        [&] { return card() && card()->chipKind() != CallerIdPopup::ChipKind::none; }, 5s));
    EXPECT_EQ(server.requestsTo("GET", kAckPath).size(), 1);
    const auto searches = server.requestsTo("GET", QStringLiteral("/api/v3/customers"));
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches.first().query, kSearchQuery);
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/api/v3/customers/41")).size(), 1);
    EXPECT_EQ(card()->nameLine(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(card()->detailLine(),
        QStringLiteral("+44 7700 900123 \u00b7 12 Mill Lane, Demotown, DT1 2AB"));
    // The company's currency symbol is the store's own.
    EXPECT_EQ(card()->chipText(), QStringLiteral("1 order \u00b7 \u20ac12.50"));
    // Placed 16 from the right edge and 16 above the status bar, 340 wide.
    const QRect placed = layer()->geometry();
    // QRect::right() and bottom() are one less than the edge, hence the + 1. In a window 1000 wide
    // the card covers 644 to 983, and 983 + 1 is 1000 - 16. The 32 is the height of the status
    // bar.
    EXPECT_EQ(placed.width(), CallerIdPopup::kWidth);
    EXPECT_EQ(placed.right() + 1, app->width() - 16);
    EXPECT_EQ(placed.bottom() + 1, app->height() - 32 - 16);
    screenshot(QStringLiteral("caller_id_popup"));

    QTest::mouseClick(
        card()->findChild<QWidget *>(QStringLiteral("callerIdOpenCustomer")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !layer()->isVisible(); }));
    // The pop-up closes first; the order screen takes the customer over afterwards, in its own
    // time.
    ASSERT_TRUE(waitUntil(
        [&] {
            return orderPage() && orderPage()->chain().context().customer
                && orderPage()->chain().context().customer->id == QStringLiteral("41");
        },
        5s));

    // Within 30 s the same caller shows nothing, in the other form and under another id too.
    clock.advance(10s);
    // The same caller in another kind of message: national form, other field names and a new id,
    // so only the number can give the repeat away.
    server.cable().sendToAll(
        QStringLiteral(R"({"type":"user_inbound","caller_id":"07700900123","id":"u-9"})"));
    // A refused call changes nothing on the screen, so the log line is the sign that it has been
    // dealt with and that the check below is not too early.
    ASSERT_TRUE(waitUntil(
        [&] { return !logs.linesWith(QStringLiteral("was dismissed recently")).isEmpty(); }));
    EXPECT_FALSE(layer()->isVisible());
    for (const QString &line : logs.lines()) {
        EXPECT_FALSE(line.contains(kApiKey)) << line.toStdString();
    }
    EXPECT_FALSE(reportsMention(kApiKey));
}

// Opening the customer has to change the screen as well: the hub gives way to order taking, and
// only then can the customer appear in the cart's context.
TEST_F(CallerIdInRoot, OpenCustomerFromTheHubReturnsToTheOrderScreen)
{
    startWithCallerId();
    services().get<BroadcastService>()->broadcast(BroadcastMessage::toggleOrderHub);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderHub; }, 5s));
    ring();
    ASSERT_TRUE(
        waitUntil([&] { return card() && card()->nameLine() == QStringLiteral("Ann Lee"); }, 5s));
    // The card lies over the hub; beside it the hub itself is under the finger.
    QWidget *beside = app->childAt(QPoint(layer()->x() - 4, layer()->y() + 10));
    ASSERT_NE(beside, nullptr);
    // The point is 4 to the left of the card. If the layer covered more than the card, it would be
    // found here and would take the hub's taps.
    EXPECT_FALSE(beside == layer() || layer()->isAncestorOf(beside));
    EXPECT_TRUE(app->homeScreen()->isAncestorOf(beside));
    QTest::mouseClick(
        card()->findChild<QWidget *>(QStringLiteral("callerIdOpenCustomer")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] {
            return orderPage() && orderPage()->chain().context().customer
                && orderPage()->chain().context().customer->id == QStringLiteral("41");
        },
        5s));
}

// A lone caller whose customer search is slow shows at once: the number, and that the customer is
// being looked up; the customer fills the card when the search answers.
TEST_F(CallerIdInRoot, ASlowSearchShowsTheNumberAtOnceAndTheCustomerWhenItAnswers)
{
    // Replaces the quick answer from SetUp(), and has to do so before the program starts.
    server.on("GET", "/api/v3/customers", kSearchQuery,
        FakeResponse::json(customerDocument(false)).after(3s));
    startWithCallerId();
    ring();
    // The limit of 1 s is well under the 3 s the search takes, so a card that waited for the
    // answer would come too late.
    ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 1s)) << "no card while searching";
    EXPECT_EQ(card()->nameLine(), QStringLiteral("Looking up\u2026"));
    EXPECT_EQ(card()->detailLine(), QStringLiteral("+44 7700 900123"));
    ASSERT_TRUE(
        waitUntil([&] { return card() && card()->nameLine() == QStringLiteral("Ann Lee"); }, 10s));
    // The wait must not have led to a second search.
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/api/v3/customers")).size(), 1);
}

TEST_F(CallerIdInRoot, FailedLookupsStillShowTheCallerAndTheDismissCrossHidesIt)
{
    // Acknowledging the message fails as well as the search; neither may keep the number from
    // staff.
    server.on("GET", kAckPath, FakeResponse::json(R"({"error": "boom"})", 500));
    server.on(
        "GET", "/api/v3/customers", kSearchQuery, FakeResponse::json(R"({"error": "boom"})", 500));
    startWithCallerId();
    ring();
    // The card may say that it is looking up first, so the name for a failed search is waited for.
    ASSERT_TRUE(
        waitUntil([&] { return card() && card()->nameLine() == QStringLiteral("Unknown"); }, 5s));
    EXPECT_EQ(card()->detailLine(), QStringLiteral("+44 7700 900123"));
    EXPECT_EQ(card()->chipKind(), CallerIdPopup::ChipKind::none);
    ASSERT_TRUE(waitUntil(
        [&] { return !logs.linesWith(QStringLiteral("could not acknowledge 77")).isEmpty(); }));
    QTest::mouseClick(
        card()->findChild<QWidget *>(QStringLiteral("callerIdDismiss")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !layer()->isVisible(); }));
    // The cross must reach the controller too and not just hide the layer, since the controller
    // holds whether a call is showing.
    EXPECT_FALSE(controller->isPopupVisible());
}

} // namespace
