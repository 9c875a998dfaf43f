// A till whose key the back office no longer accepts (the terminal was removed, or paired again
// elsewhere) is not left stuck on the PIN page: the page says so, no PIN opens the till, and a
// manager can pair it again.
#include "root_fixture.h"

#include "pages/pin/pos_sign_in_view.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "theme/pos_layout.h"

#include "row_name.h"

namespace {

using namespace root_test;
using Home = MyAppState::Home;

const QByteArray kRefused = R"({"success": false, "messages": "Unauthorized"})";
const QByteArray kManager = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";
const QByteArray kCashier = R"({"data": {"id": "5", "type": "user",
    "attributes": {"name": "Al", "is_manager": false}, "relationships": {}}})";

class KeyRefusedTest : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        pairBeforeStart();
    }

    PinPage *pinPage() const { return qobject_cast<PinPage *>(app->homeScreen()); }

    PosButton *pairAgain() const
    {
        PinPage *page = pinPage();
        return page ? page->view()->pairAgainButton() : nullptr;
    }

    QString banner() const
    {
        PinPage *page = pinPage();
        const PosSignInModel model
            = page ? page->state().buildModel(QDateTime::currentDateTime()) : PosSignInModel();
        return model.message ? model.message->text : QString();
    }

    // The manager PIN dialog over the page, once it shows.
    ManagerPinDialog *managerDialog() const
    {
        for (auto *dialog : app->window()->findChildren<ManagerPinDialog *>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    void typeManagerPin(ManagerPinDialog *dialog)
    {
        for (const char *digit : { "1", "2", "3", "4" }) {
            dialog->state().onDigit(QString::fromLatin1(digit));
        }
    }
};

// The terminal's own record answers 401 at start: the page says why no PIN works, offers to pair
// again, and a PIN typed all the same opens nothing.
TEST_F(KeyRefusedTest, AtStartThePageSaysSoAndNoPinOpensTheTill)
{
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json(kRefused, 401));
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kManager));
    startApp();
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return pairAgain() && pairAgain()->isVisible(); }, 5s));
    EXPECT_EQ(banner(), PinPageState::kKeyRefusedText);
    // A full touch target both ways.
    EXPECT_GE(pairAgain()->height(), PosLayout::kMinTouchTarget);
    EXPECT_GE(pairAgain()->width(), PosLayout::kMinTouchTarget);

    typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(state().home(), Home::signIn);
    EXPECT_EQ(state().lastPinError(), PinPageState::kKeyRefusedText);
    EXPECT_TRUE(
        server.requestsTo("POST", QStringLiteral("/api/v3/users/sign_in_with_pin")).isEmpty());
}

// A sign-in refused with 401 is told apart by the terminal's record: a refused key turns the page
// to pairing again; a wrong PIN stays a wrong PIN.
struct RefusalCase
{
    const char *name;
    int recordStatus; // what the terminal's record answers after the refused sign-in
    bool keyRefused;
};

class SignInRefusedTest : public KeyRefusedTest, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(SignInRefusedTest, TheTerminalsRecordTellsAWrongPinFromARefusedKey)
{
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json(terminalDocument(kTerminalId)));
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kRefused, 401));
    startApp();
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
    ASSERT_TRUE(waitForQuietNetwork());
    if (GetParam().recordStatus != 200) {
        server.on(
            "GET", "/api/v3/terminals/t-31", FakeResponse::json(kRefused, GetParam().recordStatus));
    }
    typeInto(&MyAppState::handleSignInPin, QStringLiteral("9999"));
    ASSERT_TRUE(waitUntil([&] { return !state().lastPinError().isEmpty(); }, 5s));
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(state().keyRefused(), GetParam().keyRefused);
    EXPECT_EQ(state().lastPinError() == PinPageState::kKeyRefusedText, GetParam().keyRefused)
        << state().lastPinError().toStdString();
    ASSERT_NE(pairAgain(), nullptr);
    EXPECT_EQ(pairAgain()->isVisible(), GetParam().keyRefused);
}

INSTANTIATE_TEST_SUITE_P(Answers, SignInRefusedTest,
    testing::Values(RefusalCase { "RecordRead", 200, false },
        RefusalCase { "RecordRefused", 401, true }, RefusalCase { "RecordFails", 500, false }),
    testing_support::rowName);

// "Pair again" asks for a manager's PIN; a cashier's PIN changes nothing, a manager's forgets the
// registration and the page asks for a pairing code.
TEST_F(KeyRefusedTest, PairAgainWantsAManagerThenShowsPairing)
{
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json(kRefused, 401));
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kCashier));
    startApp();
    ASSERT_TRUE(waitUntil([&] { return pairAgain() && pairAgain()->isVisible(); }, 5s));

    pairAgain()->press();
    ManagerPinDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = managerDialog()); }, 5s));
    typeManagerPin(dialog);
    ASSERT_TRUE(waitUntil(
        [&] { return dialog->state().error() == QStringLiteral("This user is not a manager"); },
        5s));
    EXPECT_EQ(state().home(), Home::signIn);
    EXPECT_FALSE(config->apiKey().isEmpty());

    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kManager));
    typeManagerPin(dialog);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::pairing; }, 5s));
    EXPECT_TRUE(config->apiKey().isEmpty());
    EXPECT_FALSE(state().keyRefused());
    ASSERT_TRUE(waitUntil([&] { return pinPage() && pinPage()->state().pairing(); }, 5s));
    EXPECT_FALSE(pairAgain()->isVisible());
}

// The manager's PIN is checked with the terminal's own key. When that check is refused, the
// terminal's record says whose refusal it was: a refused key lets staff go on to pairing (the new
// pairing code is the confirmation, and no PIN could pass), a wrong PIN stays a wrong PIN.
struct PinCheckRefusal
{
    const char *name;
    int recordStatus; // what the terminal's record answers once the PIN check was refused
    bool goesOnToPairing;
};

void PrintTo(const PinCheckRefusal &row, std::ostream *os)
{
    *os << row.name;
}

class PairAgainPinRefusedTest : public KeyRefusedTest,
                                public testing::WithParamInterface<PinCheckRefusal>
{
};

TEST_P(PairAgainPinRefusedTest, TheTerminalsRecordTellsWhetherStaffGoOnToPairing)
{
    server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json(kRefused, 401));
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kRefused, 401));
    startApp();
    ASSERT_TRUE(waitUntil([&] { return pairAgain() && pairAgain()->isVisible(); }, 5s));
    ASSERT_TRUE(waitForQuietNetwork());
    if (GetParam().recordStatus != 401) {
        server.on("GET", "/api/v3/terminals/t-31",
            GetParam().recordStatus == 200 ? FakeResponse::json(terminalDocument(kTerminalId))
                                           : FakeResponse::json(kRefused, GetParam().recordStatus));
    }

    pairAgain()->press();
    ManagerPinDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = managerDialog()); }, 5s));
    const QPointer<ManagerPinDialog> watched(dialog);
    typeManagerPin(dialog);
    if (GetParam().goesOnToPairing) {
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::pairing; }, 5s));
        EXPECT_TRUE(config->apiKey().isEmpty());
        EXPECT_FALSE(state().keyRefused());
        EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }, 5s));
    } else {
        ASSERT_TRUE(waitUntil([&] { return watched && watched->state().error().has_value(); }, 5s));
        EXPECT_EQ(*watched->state().error(), QStringLiteral("Invalid PIN"));
        EXPECT_FALSE(watched->state().checking());
        ASSERT_TRUE(waitForQuietNetwork());
        EXPECT_EQ(state().home(), Home::signIn);
        EXPECT_FALSE(config->apiKey().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PairAgainPinRefusedTest,
    testing::Values(PinCheckRefusal { "KeyRefused", 401, true },
        PinCheckRefusal { "KeyAccepted", 200, false },
        PinCheckRefusal { "RecordFails", 500, false }),
    testing_support::rowName);

} // namespace
