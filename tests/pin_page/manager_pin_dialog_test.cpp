/*
 * Opens the manager PIN dialog over a shown window, types into it with simulated keys and checks
 * the status line, the request sent and what the awaiting caller gets. The fixture starts the
 * dialog's task without waiting for it, so a test can act while the dialog is up; the task writes
 * its outcome into fixture fields that the tests poll. The server's answer has to be set before
 * the digits are typed, because the fourth digit sends the request. The last test needs no dialog
 * and hands exceptions straight to the text mapping.
 */
#include "pin_fixture.h"

#include "server/app_http_exception.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/components/pos_dialog.h"

#include <QTest>

using namespace pin_test;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

const QByteArray kManagerUser
    = R"({"data":{"id":"9","type":"user","attributes":{"is_manager":true},"relationships":{}}})";
const QByteArray kStaffUser
    = R"({"data":{"id":"5","type":"user","attributes":{"is_manager":false},"relationships":{}}})";

// The dialog opened over a window, its result kept when it arrives.
class ManagerPinTest : public PinFixture
{
protected:
    ManagerPinTest()
    {
        // The window must really be shown: a child of a hidden window reports isVisible() as
        // false, and dialog() would then find nothing.
        window.resize(1180, 720);
        window.show();
    }

    // Closing a dialog still open answers its wait on the next turn of the event loop; let that
    // answer arrive while the fields it writes still exist.
    ~ManagerPinTest() override
    {
        qDeleteAll(window.findChildren<PosDialogRoute *>(Qt::FindDirectChildrenOnly));
        // A test that awaits the dialog with its own coroutine leaves opened false, so this does
        // not wait for a done that nobody sets.
        waitUntil([this] { return done || !opened; });
    }

    void open()
    {
        auto auth = container->get<AuthService>();
        // Set before the dialog starts, so the destructor waits for its answer even when the check
        // below fails.
        opened = true;
        // A QCoro task runs at once up to its first suspension and goes on after its handle is
        // dropped, so the dialog can be looked up on the next line.
        run(ManagerPinDialog::showForPin(&window, QStringLiteral("Process a refund"), auth));
        ASSERT_NE(dialog(), nullptr);
    }

    // Takes the task by value so that it lives in the coroutine's own frame. The result is written
    // before done, so a test that sees done may read it.
    QCoro::Task<void> run(QCoro::Task<std::optional<QString>> task)
    {
        result = co_await std::move(task);
        done = true;
    }

    // Looks the dialog up afresh on each call and gives null once it is hidden or gone, so tests
    // hold no pointer across a close.
    ManagerPinDialog *dialog() const
    {
        auto *d = window.findChild<ManagerPinDialog *>();
        return d != nullptr && d->isVisible() ? d : nullptr;
    }

    bool opened = false;
    bool done = false;
    // Empty before the answer and also after a cancel; done tells the two apart.
    std::optional<QString> result;
    // Declared last, so it is destroyed before the fields above and before the container in the
    // base class.
    QWidget window;
};

TEST_F(ManagerPinTest, EachFailedCheckShowsItsLineAndLeavesTheDialogOpen)
{
    struct Case
    {
        const char *name;
        FakeResponse response;
        QString text;
    };
    // A 401 shows a fixed text although the body has words of its own, while a 422 shows the
    // server's words when there are some. A 403 and a user that cannot be read end in the same
    // general text.
    const Case cases[] = {
        { "refused PIN", FakeResponse::json(R"({"error":"Nope"})", 401),
            QStringLiteral("Invalid PIN") },
        { "validation with the server's words",
            FakeResponse::json(R"({"error":"PIN locked for 5 minutes"})", 422),
            QStringLiteral("PIN locked for 5 minutes") },
        { "validation without words", FakeResponse::json("{}", 422),
            QStringLiteral("Validation failed") },
        { "server failure", FakeResponse::json("{}", 500),
            QStringLiteral("Server error. Please try again later.") },
        { "no answer", FakeResponse::stall(),
            QStringLiteral("Connection error. Check your internet and try again.") },
        { "other status", FakeResponse::json("{}", 403),
            QStringLiteral("An unexpected error occurred. Please try again.") },
        { "unreadable user", FakeResponse::json(R"({"data":[]})"),
            QStringLiteral("An unexpected error occurred. Please try again.") },
        { "not a manager", FakeResponse::json(kStaffUser),
            QStringLiteral("This user is not a manager") },
    };
    open();
    // One dialog serves all the cases, so each round also shows that the failure before it left
    // the pad ready for another PIN.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", kSignInPath, c.response);
        setShortAnswerLimit(c.response.action == FakeResponse::Action::Stall);
        server.clearRequests();
        QTest::keyClicks(dialog(), QStringLiteral("4821"));
        spin();
        // Two neighbouring cases expect the same text, so the text alone could be left over from
        // the round before; the request count below shows that this PIN was sent.
        ASSERT_TRUE(waitUntil([&] { return dialog()->statusText() == c.text; }));
        EXPECT_EQ(dialog()->dots()->filled(), 0);
        EXPECT_FALSE(dialog()->keypad()->isPadDisabled());
        // The status line makes the pad taller: the dialog grows with it, so the bottom row of
        // keys (Cancel among them) stays whole.
        const auto padWhole = [&] {
            // QRect::bottom() is the last row inside, so the comparison is strict: a pad 600 high
            // at the top has its bottom at 599 and just fits a dialog 600 high.
            return dialog()->keypad()->geometry().bottom() < dialog()->height()
                && dialog()->height() >= dialog()->sizeHint().height();
        };
        EXPECT_TRUE(waitUntil(padWhole, 500ms))
            << "pad " << dialog()->height() << " high, content " << dialog()->sizeHint().height();
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().body, QByteArray(R"({"pin":"4821"})"));
        EXPECT_FALSE(done);
    }
    savePicture(dialog(), QStringLiteral("manager_pin_error"));
    // A new digit clears the line.
    QTest::keyClick(dialog(), Qt::Key_1);
    ASSERT_TRUE(waitUntil([&] { return dialog()->dots()->filled() == 1; }));
    EXPECT_EQ(dialog()->statusText(), QString());
    EXPECT_EQ(dialog()->dots()->filled(), 1);
}

TEST_F(ManagerPinTest, AManagersPinIsReturnedAndAFifthDigitIsIgnored)
{
    const auto answer = std::make_shared<CompletionSignal>();
    server.on("POST", kSignInPath, FakeResponse::json(kManagerUser).until(answer));
    open();
    QTest::keyClicks(dialog(), QStringLiteral("48217"));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(dialog()->statusText(), QStringLiteral("Checking…"));
    EXPECT_TRUE(dialog()->keypad()->isPadDisabled());
    EXPECT_EQ(dialog()->dots()->filled(), 4);
    answer->finish();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(result, QStringLiteral("4821"));
    EXPECT_EQ(server.requestsTo("POST", kSignInPath).size(), 1);
    EXPECT_EQ(config->user(), nullptr) << "nobody is signed in by the check";
}

TEST_F(ManagerPinTest, EscapeDuringTheCheckReturnsNoneAndTheLateAnswerIsDropped)
{
    const auto answer = std::make_shared<CompletionSignal>();
    server.on("POST", kSignInPath, FakeResponse::json(kManagerUser).until(answer));
    open();
    QTest::keyClicks(dialog(), QStringLiteral("4821"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result.has_value());
    // The manager's answer arrives afterwards and changes nothing.
    answer->finish();
    // Waiting for the request to end, then turning the event loop, gives the late answer its
    // chance to do harm before the checks.
    ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 0; }));
    spin();
    EXPECT_FALSE(result.has_value());
    // findChild also finds hidden widgets, so this proves more than dialog() would: the object is
    // gone.
    EXPECT_EQ(window.findChild<ManagerPinDialog *>(), nullptr);
}

TEST_F(ManagerPinTest, CancelGivesFalseAndATapOutsideDoesNotClose)
{
    // Starts as true, so the false checked at the end must have come from the dialog.
    bool approved = true;
    bool finished = false;
    // The captures live in this lambda object and not in the coroutine's frame, so it is a named
    // local that outlasts the wait.
    auto wait = [&]() -> QCoro::Task<void> {
        QCoro::Task<bool> dialog = ManagerPinDialog::show(
            &window, QStringLiteral("Access XZ Reads"), container->get<AuthService>());
        approved = co_await std::move(dialog);
        finished = true;
    };
    wait();
    ASSERT_NE(dialog(), nullptr);
    auto *barrier = window.findChild<PosDialogRoute *>();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    spin();
    EXPECT_FALSE(finished);
    ASSERT_NE(dialog(), nullptr);
    dialog()->keypad()->keyNamed(QStringLiteral("Cancel"))->press();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(approved);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(ManagerPinFailureText, MapsEveryKindOfFailure)
{
    EXPECT_EQ(ManagerPinDialogState::failureText(
                  std::make_exception_ptr(ValidationException(QStringLiteral("Too many tries")))),
        QStringLiteral("Too many tries"));
    // The exception's own text is replaced by the dialog's wording, unlike the validation text
    // above, which passes through unchanged.
    EXPECT_EQ(ManagerPinDialogState::failureText(
                  std::make_exception_ptr(NetworkException(staff_texts::interrupted))),
        QStringLiteral("Connection error. Check your internet and try again."));
    EXPECT_EQ(ManagerPinDialogState::failureText(std::make_exception_ptr(std::runtime_error("x"))),
        QStringLiteral("An unexpected error occurred. Please try again."));
}

} // namespace
