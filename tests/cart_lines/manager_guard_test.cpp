// The manager guard: a signed-in manager passes without a dialog; anyone else is asked for a
// manager's PIN, which the server checks.
#include "http_fixture.h"

#include "server/auth_service.h"
#include "server/dto/user.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/manager_guard.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/pos_dialog.h"

#include <QTest>

namespace {

using namespace std::chrono_literals;
using testing_support::FakeResponse;
using testing_support::waitUntil;

const QString kSignInPath = QStringLiteral("/api/v3/users/sign_in_with_pin");
const QString kReason = QStringLiteral("Remove item after kitchen send");

std::shared_ptr<const User> userWho(bool manager)
{
    auto user = std::make_shared<User>();
    user->id = QStringLiteral("4");
    user->isManager = manager;
    return user;
}

// Puts a guard's question on a real window and keeps the outcome in answer, which stays empty
// until the guard has decided.
class ManagerGuardTest : public http_test::HttpFixture
{
protected:
    ManagerGuardTest()
    {
        window.resize(1180, 720);
        window.show();
    }
    ~ManagerGuardTest() override
    {
        // Deleting the routes closes a dialog left open by a test that stopped early, which ends
        // the pending question. The callback writes to answer, so the wait lets it run while that
        // member still exists.
        qDeleteAll(window.findChildren<PosDialogRoute *>(Qt::FindDirectChildrenOnly));
        // Without the asked flag, a test that never put a question would wait here for an answer
        // that cannot come.
        waitUntil([this] { return answer.has_value() || !asked; });
    }

    void ask(std::shared_ptr<const User> signedIn)
    {
        asked = true;
        auto auth = std::make_shared<AuthService>(sharedHttp());
        QCoro::connect(
            manager_guard::requireManagerAuth(&window, std::move(signedIn), auth, kReason), &window,
            [this](bool approved) { answer = approved; });
    }
    ManagerPinDialog *dialog() const
    {
        // A dialog that is hidden but still in the widget tree counts as none.
        auto *d = window.findChild<ManagerPinDialog *>();
        return d != nullptr && d->isVisible() ? d : nullptr;
    }

    QWidget window;
    bool asked = false;
    std::optional<bool> answer;
};

TEST_F(ManagerGuardTest, ASignedInManagerPassesWithoutADialog)
{
    ask(userWho(true));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    // Searches the tree directly instead of through dialog(), so a dialog created but never shown
    // would fail the test too.
    EXPECT_EQ(window.findChild<ManagerPinDialog *>(), nullptr);
    // The manager flag of the signed-in user decides alone, without a request.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ManagerGuardTest, StaffEnterAManagersPinWhichTheServerChecks)
{
    // The server answers with user 9, not the signed-in user 4: the approval comes from whoever
    // owns the PIN.
    server.on("POST", kSignInPath,
        FakeResponse::json(
            R"({"data":{"id":"9","type":"user","attributes":{"is_manager":true},"relationships":{}}})"));
    ask(userWho(false));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_FALSE(answer.has_value());
    // Four digits are enough; the test presses no confirming key before it waits for the answer.
    QTest::keyClicks(dialog(), QStringLiteral("4821"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(server.requestsTo("POST", kSignInPath).size(), 1);
}

TEST_F(ManagerGuardTest, CancellingTheDialogRefusesAndNobodySignedInIsAskedToo)
{
    // Null stands for nobody signed in, which leads to the dialog just as a user without the
    // manager flag does.
    ask(nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    dialog()->keypad()->keyNamed(QStringLiteral("Cancel"))->press();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // Cancelling gives a definite false, not a question left without an answer.
    EXPECT_FALSE(*answer);
    EXPECT_EQ(server.requestCount(), 0);
}

// The refund guard always asks, whoever is signed in, and hands back the PIN the server accepted
// (the refund request carries it); a cancelled dialog gives none and sends nothing.
class ManagerPinGuardTest : public ManagerGuardTest
{
protected:
    void askForPin()
    {
        asked = true;
        auto auth = std::make_shared<AuthService>(sharedHttp());
        // Takes no signed-in user, so there is nothing by which a manager could skip the dialog.
        QCoro::connect(manager_guard::requireManagerPin(&window, auth), &window,
            [this](std::optional<QString> given) {
                pin = std::move(given);
                // Here answer says only that the guard has finished, also after a cancel; the
                // outcome is in pin.
                answer = true;
            });
    }
    std::optional<QString> pin;
};

TEST_F(ManagerPinGuardTest, AManagersPinIsHandedBackOnceTheServerAcceptsIt)
{
    server.on("POST", kSignInPath,
        FakeResponse::json(
            R"({"data":{"id":"9","type":"user","attributes":{"is_manager":true},"relationships":{}}})"));
    askForPin();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    QTest::keyClicks(dialog(), QStringLiteral("4821"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // Comparing whole optionals makes a missing PIN a plain test failure instead of a read from an
    // empty optional.
    EXPECT_EQ(pin, std::optional<QString>(QStringLiteral("4821")));
    EXPECT_EQ(server.requestsTo("POST", kSignInPath).size(), 1);
}

TEST_F(ManagerPinGuardTest, CancellingGivesNoPinAndSendsNothing)
{
    askForPin();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    dialog()->keypad()->keyNamed(QStringLiteral("Cancel"))->press();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The wait above has ended, so an empty pin means a refusal and not a question still open.
    EXPECT_FALSE(pin.has_value());
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
