/*
 * Runs the whole app against a scripted server and checks how a paired terminal gets from start-up
 * to the sign-in page, and from there to taking orders. The fixture pairs the terminal and
 * registers working replies first; a test then replaces the replies it wants to go wrong, starts
 * the app and waits on its state. Replies must therefore be in place before the start or the
 * keystroke that triggers the request. The checks read what the app leaves behind: its state, the
 * stored configuration, the server's list of requests and the recorded reports. A parameterized
 * group at the end repeats the start-up with unusable terminal records.
 */
#include "root_fixture.h"

#include "pages/pin/pos_sign_in_view.h"
#include "pages/pin/shake_on_error.h"
#include "server/dto/user.h"
#include "server/error_texts.h"
#include "shared/components/design/pos_spinner.h"

#include "row_name.h"

#include <QProgressBar>

namespace {

using namespace root_test;

using Home = MyAppState::Home;

class SignInTest : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        pairBeforeStart();
        server.on(
            "GET", "/api/v3/terminals/t-31", FakeResponse::json(terminalDocument(kTerminalId)));
        server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kUser));
    }

    // Returns void because ASSERT_TRUE leaves the enclosing function with a plain return.
    void startSignedOut()
    {
        startApp();
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
        // Start-up requests are dropped here, so later counts, such as exactly one request for the
        // company, cover only what signing in causes.
        server.clearRequests();
    }

    QList<testing_support::RecordedRequest> signIns() const
    {
        return server.requestsTo("POST", QStringLiteral("/api/v3/users/sign_in_with_pin"));
    }
};

TEST_F(SignInTest, APairedTerminalWaitsForItsSettingsThenAsksForAPin)
{
    // Takes the place of the good reply from SetUp, which would let the app move on to the sign-in
    // page.
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::stall());
    neverAnswered << QStringLiteral("/api/v3/terminals/t-31");
    startApp();
    EXPECT_EQ(state().home(), Home::waitingForSettings);
    // The kit's spinner, turning, and nothing of the toolkit's own look.
    const auto *spinner
        = app->homeScreen()->findChild<PosSpinner *>(QStringLiteral("settingsLoadingSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isTurning());
    EXPECT_EQ(app->homeScreen()->findChild<QProgressBar *>(), nullptr);
    screenshot(QStringLiteral("waiting_for_settings"));

    // A refresh that fails still gives way to the sign-in page.
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json("{}", 500));
    // The running app is destroyed before the second start, which then meets the 500 instead of
    // the stalled reply.
    app.reset();
    startApp();
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
    EXPECT_EQ(config->apiKey(), kApiKey);
}

TEST_F(SignInTest, AfterItsSettingsTheTerminalTakesItsStoreAndIdleImages)
{
    // The store points to its online setting by type and id, and the images and interval sit in
    // the matching "included" entry, so the expectations below also cover following that link.
    server.on("GET", "/api/v3/store", QStringLiteral("discount_templates=true"),
        FakeResponse::json(R"({"data": {"id": "s-1", "type": "store",
            "attributes": {"name": "High St", "logo": {"url": null}},
            "relationships": {"online_setting": {"data": {"id": "os-1", "type": "online_setting"}}}},
            "included": [{"id": "os-1", "type": "online_setting", "attributes": {
            "kiosk_welcome_images": [{"url": "/uploads/a.png"}, {"url": "https://cdn.example/b.png"}],
            "kiosk_slideshow_interval": 8}}]})"));
    startApp();
    ASSERT_TRUE(waitUntil([&] { return config->storeName().has_value(); }, 5s));
    EXPECT_EQ(config->storeName(), QStringLiteral("High St"));
    // Waited for separately, since a store name being set does not show that the images are set
    // too.
    ASSERT_TRUE(waitUntil([&] { return !config->idleImageUrls().isEmpty(); }, 5s));
    // A path is completed with the server's address, so "/uploads/a.png" gains the base URL, while
    // an address that is already absolute stays as it is. Order is kept.
    EXPECT_EQ(config->idleImageUrls(),
        QStringList({ server.baseUrl().toString() + QStringLiteral("uploads/a.png"),
            QStringLiteral("https://cdn.example/b.png") }));
    EXPECT_EQ(config->idleIntervalSeconds(), 8);
    EXPECT_TRUE(config->companyWhiteLabel());

    // Without its own record the terminal does not ask for the store.
    app.reset();
    // The first start did ask for the store; left in the list, that request would fail the
    // emptiness check at the end.
    server.clearRequests();
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json("{}", 500));
    startApp();
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
    // Everything asked on the way has been answered.
    const auto client = services().get<HttpClient>();
    ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 0; }));
    spin();
    EXPECT_TRUE(server.requestsTo("GET", QStringLiteral("/api/v3/store")).isEmpty());
}

TEST_F(SignInTest, TheFourthDigitSignsInWithExactlyThoseFour)
{
    startSignedOut();
    typeInto(&MyAppState::handleSignInPin, QStringLiteral("482"));
    EXPECT_EQ(state().currentPin(), QStringLiteral("482"));
    // A sign-in sent for three digits would also show in the count once signed in below.
    spin();
    EXPECT_TRUE(signIns().isEmpty());

    // The handler takes the whole PIN so far, not just the added digit, so "4821" follows "482".
    state().handleSignInPin(QStringLiteral("4821"));
    EXPECT_EQ(state().currentPin(), QStringLiteral("4821"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
    ASSERT_EQ(signIns().size(), 1);
    EXPECT_EQ(signIns().first().body, QByteArray(R"({"pin":"4821"})"));
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/api/v3/companies")).size(), 1);
    ASSERT_NE(config->user(), nullptr);
    EXPECT_EQ(config->user()->id, QStringLiteral("9"));
    EXPECT_EQ(config->currencyCode(), QStringLiteral("EUR"));
    // The PIN is emptied once sign-in succeeds, and the next check makes sure the reports do not
    // carry it either.
    EXPECT_TRUE(state().currentPin().isEmpty());
    EXPECT_FALSE(reportsMention(QStringLiteral("4821")));
}

TEST_F(SignInTest, ARefusedPinWithoutServerTextReadsAsAWrongPin)
{
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json("{}", 401));
    startSignedOut();
    typeInto(&MyAppState::handleSignInPin, QStringLiteral("0000"));
    ASSERT_TRUE(waitUntil([&] { return !state().lastPinError().isEmpty(); }, 5s));

    // The 401 body is an empty object with no messages to show, so the fixed staff text is used
    // instead.
    EXPECT_EQ(state().lastPinError(), QString(staff_texts::pin));
    EXPECT_TRUE(state().currentPin().isEmpty());
    EXPECT_EQ(state().home(), Home::signIn);
    auto *page = qobject_cast<PinPage *>(app->homeScreen());
    ASSERT_NE(page, nullptr);
    screenshot(QStringLiteral("sign_in_wrong_pin"));
    // Pictured at rest: the refusal's shake has ended.
    EXPECT_FALSE(page->view()->shake()->isShaking());

    // The hinted report names where it came from and what staff saw, never the digits.
    bool hinted = false;
    for (const auto &event : recorder().events()) {
        if (event.hint.value(QStringLiteral("location")) == QStringLiteral("_onPinError")) {
            hinted = true;
            EXPECT_EQ(event.hint.value(QStringLiteral("lastPinError")).toString(),
                QString(staff_texts::pin));
        }
    }
    EXPECT_TRUE(hinted);
    EXPECT_FALSE(reportsMention(QStringLiteral("0000")));

    // A refusal with the server's own words shows those words.
    server.on("POST", "/api/v3/users/sign_in_with_pin",
        FakeResponse::json(R"({"messages": ["User is locked"]})", 401));
    typeInto(&MyAppState::handleSignInPin, QStringLiteral("1111"));
    // Relies on typing having cleared the earlier error. Were the old text still there, the wait
    // would end at once and the comparison would see the wrong-PIN text.
    ASSERT_TRUE(waitUntil([&] { return !state().lastPinError().isEmpty(); }, 5s));
    EXPECT_EQ(state().lastPinError(), QStringLiteral("User is locked"));
}

TEST_F(SignInTest, ACompanyThatCannotBeReadDoesNotKeepStaffOut)
{
    server.on("GET", "/api/v3/companies", FakeResponse::json("{}", 500));
    // Set before the start so there is a known value to keep: the failed company request must
    // neither replace it nor block the sign-in.
    config->setCurrencySymbol(QStringLiteral("$"));
    startSignedOut();
    typeInto(&MyAppState::handleSignInPin, QStringLiteral("4821"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
    EXPECT_EQ(config->currencySymbol(), QStringLiteral("$"));
    EXPECT_TRUE(state().lastPinError().isEmpty());
}

struct BadRecord
{
    // Points to a string literal, which lives for the whole run, so the record does not own it.
    const char *name;
    QByteArray body;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadRecord. Failures then show the row's name rather than a dump of its bytes.
void PrintTo(const BadRecord &record, std::ostream *out)
{
    *out << record.name;
}

// Uses WithParamInterface rather than TestWithParam because SignInTest already brings in
// testing::Test, which must be inherited only once.
class BadRecordTest : public SignInTest, public testing::WithParamInterface<BadRecord>
{
};

// The start-up refresh never replaces the stored terminal with a record it cannot trust.
TEST_P(BadRecordTest, LeavesThePreviousTerminalUntouched)
{
    // Both the raw preference and the parsed details are captured before the start, so a change to
    // either one shows up.
    const QVariant storedBefore = prefs->value(AppConfig::kRegisteredTerminal);
    const auto recordBefore = config->terminalDetails();
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json(GetParam().body));
    startApp();
    // Arriving at the sign-in page shows that the bad record did not hold up start-up, and gives
    // the comparisons a settled point.
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));

    EXPECT_EQ(prefs->value(AppConfig::kRegisteredTerminal), storedBefore);
    EXPECT_EQ(config->terminalDetails(), recordBefore);
    EXPECT_EQ(config->apiKey(), kApiKey);
    EXPECT_FALSE(config->settingsSafety().applying());
}

// The rows run from a body that is not JSON to well-formed records with one thing wrong. The
// printer row keeps store "s-1", so that it differs from the "s-2" row and turns on printer "k-1"
// alone. Row names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Records, BadRecordTest,
    testing::Values(BadRecord { "NotJson", "<html>oops</html>" },
        BadRecord { "DataIsAList", R"({"data": []})" },
        BadRecord { "AnotherTerminal", terminalDocument(QStringLiteral("t-99")) },
        BadRecord { "AnotherStore",
            terminalDocument(kTerminalId, {},
                QStringLiteral(R"("store": {"data": {"id": "s-2", "type": "store"}})")) },
        BadRecord { "PrinterNotIncluded",
            terminalDocument(kTerminalId, {},
                QStringLiteral(R"("store": {"data": {"id": "s-1", "type": "store"}},
                    "kitchen_printers": {"data": [{"id": "k-1", "type": "kitchen_printer"}]})")) },
        BadRecord {
            "WrongKind", terminalDocument(kTerminalId, QStringLiteral(R"("kitchen": "yes")")) }),
    testing_support::rowName);

} // namespace
