/*
 * Shows the PIN page in a real window against a scripted server and checks what staff would see:
 * texts, visible parts, sizes, key handling, the error banner and the dialogs. The fixture plays
 * the root view, recording each reported entry and handing it back through setPin, so dots fill
 * only by that round trip in pairing. Tests register the terminal and script the server's staff
 * answers before opening the page, since opening it starts the staff load. Results that come later
 * are awaited on the page's state, and a CompletionSignal holds an answer back while the state in
 * between is checked.
 */
#include "pin_fixture.h"
#include "settled_picture.h"

#include "pages/pin/pin_page.h"
#include "pages/pin/pos_sign_in_parts.h"
#include "pages/pin/pos_sign_in_staff_card.h"
#include "pages/pin/pos_sign_in_view.h"
#include "pages/pin/shake_on_error.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/pos_dialog.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace pin_test;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// The page as the root view holds it: the root keeps the entry it is given.
class PinPageTest : public PinFixture
{
protected:
    // May be called more than once in a test: each call builds a new page in place of the last
    // one, so pointers taken from view() before it no longer hold.
    void open(bool pairing, QSize size = QSize(1280, 900))
    {
        // The clock service is fetched from the container when the page calls this function, not
        // while the page is being built.
        PinPageServices services { config, [this] { return container->get<ClockInOutService>(); } };
        page = std::make_unique<PinPage>(std::move(services), nullptr, fastOptions());
        page->setPairing(pairing);
        // The log takes the entry uncut, while the page gets it back cut to the length of the mode
        // it was opened in: a sign-in entry of "12345" is logged whole and returned as "1234".
        page->setOnPinChanged([this, pairing](const QString &entry) {
            rootEntries.append(entry);
            page->setPin(entry.left(pairing ? 6 : 4));
        });
        page->resize(size);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        spin();
    }

    PosSignInView *view() const { return page->view(); }
    QWidget *named(const char *name) const
    {
        return page->findChild<QWidget *>(QLatin1String(name));
    }
    // A widget that was never built counts as not shown, the same as one that is hidden.
    // Visibility is judged relative to the page, so a hidden parent in between also makes the
    // answer false.
    bool shown(const char *name) const
    {
        QWidget *w = named(name);
        return w != nullptr && w->isVisibleTo(page.get());
    }
    // Dialogs are looked up as children of the page; null means none is open, which is also how a
    // test sees that one has closed.
    PosDialogRoute *route() const { return page->findChild<PosDialogRoute *>(); }

    // Entries in the order they were reported, so last() is the newest. A second open() does not
    // empty the list.
    QStringList rootEntries;
    std::unique_ptr<PinPage> page;
};

// Each window size goes through pairing, sign-in and clocking in turn, saving a picture of each,
// so one failing size does not hide the other.
TEST_F(PinPageTest, EachModeOnAShortAndATallWindow)
{
    registerTerminal();
    // Ana's record is marked as a manager and Bo's is not, which the pill checks rely on. Bo's
    // 11:20 is 40 minutes before noon, giving the "0h 40m so far" expected in his row.
    server.on("GET", kStaffPath,
        FakeResponse::json(staffAnswer(staffRecord(1, "Ana", "Reyes", true) + ","
            + staffRecord(2, "Bo", "Lind", false, "2026-01-05T11:20:00Z"))));
    struct Size
    {
        const char *name;
        QSize size;
        bool isShort;
    };
    // The expected layout is written down beside each size rather than worked out from the height:
    // 720 high must give the small logo, bar and keys (30, 56 and 52), 900 high the large ones
    // (34, 64 and 64).
    const Size sizes[]
        = { { "short", QSize(1180, 720), true }, { "tall", QSize(1366, 900), false } };
    for (const Size &s : sizes) {
        SCOPED_TRACE(s.name);
        // Pairing.
        open(true, s.size);
        EXPECT_EQ(view()->titleText(), QStringLiteral("Orvanta POS"));
        EXPECT_EQ(view()->subtitleText(), QStringLiteral("Not paired yet"));
        EXPECT_EQ(view()->pinTitleText(), QStringLiteral("Pair this terminal"));
        EXPECT_EQ(view()->pinSubtitleText(),
            QStringLiteral("Enter the 6-digit pairing PIN from Back Office › Terminals. It works "
                           "once."));
        EXPECT_FALSE(shown("staffCard"));
        EXPECT_FALSE(shown("modeSwitch"));
        EXPECT_FALSE(shown("terminalInfo"));
        EXPECT_FALSE(shown("submitCaption"));
        EXPECT_TRUE(shown("pairKeyBadge"));
        EXPECT_TRUE(shown("pairCaption"));
        EXPECT_EQ(view()->dots()->total(), 6);
        EXPECT_EQ(view()->statusText(), QString());
        // The terminal's logo leads the top bar.
        const auto *logo = qobject_cast<QLabel *>(named("appIcon"));
        ASSERT_NE(logo, nullptr);
        EXPECT_TRUE(logo->isVisibleTo(page.get()));
        EXPECT_FALSE(logo->pixmap().isNull());
        EXPECT_EQ(logo->size(), s.isShort ? QSize(30, 30) : QSize(34, 34));
        // Two of six digits: enough to see dots fill, too few to complete the code.
        QTest::keyClicks(view(), QStringLiteral("12"));
        EXPECT_EQ(view()->dots()->filled(), 2);
        savePicture(page.get(), QStringLiteral("pair_%1").arg(QLatin1String(s.name)));

        // Sign-in.
        open(false, s.size);
        // The list arrives after the page is shown, so the rows can be counted only once the state
        // holds both people.
        ASSERT_TRUE(waitUntil([&] { return page->state().staff().size() == 2; }));
        EXPECT_EQ(view()->titleText(), QStringLiteral("Harbour Pizza"));
        EXPECT_EQ(view()->subtitleText(), QStringLiteral("Front till"));
        EXPECT_EQ(view()->pinTitleText(), QStringLiteral("Enter your PIN"));
        EXPECT_EQ(
            view()->pinSubtitleText(), QStringLiteral("4 digits · signs you in to this till"));
        EXPECT_EQ(view()->statusText(), QStringLiteral("Submits on the 4th digit"));
        EXPECT_TRUE(shown("staffCard"));
        EXPECT_TRUE(shown("modeSwitch"));
        EXPECT_TRUE(shown("terminalInfo"));
        EXPECT_FALSE(shown("pairKeyBadge"));
        EXPECT_EQ(view()->modeSwitch()->selectedIndex(), 0);
        EXPECT_EQ(named("signInTopBar")->height(), s.isShort ? 56 : 64);
        EXPECT_EQ(view()->keypad()->keyHeight(), s.isShort ? 52 : 64);
        EXPECT_EQ(view()->modeSwitch()->trackHeight(), s.isShort ? 40 : 44);
        EXPECT_EQ(named("staffCard")->width(), PosSignInStaffCard::kWidth);
        EXPECT_EQ(named("signInColumn")->width(), 440);
        const auto rows = view()->staffCard()->rows();
        // An assertion rather than an expectation, because the checks below index both rows.
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0]->row().name, QStringLiteral("Ana Reyes"));
        EXPECT_NE(rows[0]->findChild<PosStatusPill *>(QStringLiteral("managerPill")), nullptr);
        EXPECT_EQ(rows[0]->findChild<PosStatusPill *>(QStringLiteral("managerPill"))->shownText(),
            QStringLiteral("MGR"));
        EXPECT_EQ(rows[1]->findChild<PosStatusPill *>(), nullptr);
        EXPECT_TRUE(rows[1]->caption().endsWith(QStringLiteral("0h 40m so far")));
        // Stops at two of four digits, so the picture shows a half-typed PIN and the page stays on
        // sign-in.
        QTest::keyClicks(view(), QStringLiteral("12"));
        savePicture(page.get(), QStringLiteral("sign_in_%1").arg(QLatin1String(s.name)));

        // Clock in or out, after a manager's clock action.
        server.on("POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", true)));
        // Segment 0 is sign-in, selected when the page opens; segment 1 is clocking in or out.
        view()->modeSwitch()->segment(1)->press();
        EXPECT_EQ(view()->pinTitleText(), QStringLiteral("Clock in or out"));
        EXPECT_EQ(
            view()->pinSubtitleText(), QStringLiteral("Enter your PIN · the till stays locked"));
        QTest::keyClicks(view(), QStringLiteral("9021"));
        ASSERT_TRUE(waitUntil([&] { return page->state().canClockOutAll(); }));
        EXPECT_EQ(view()->statusText(), QStringLiteral("Clocked in"));
        EXPECT_EQ(view()->banner()->tone(), PosStatusTone::positive);
        EXPECT_TRUE(shown("clockOutAll"));
        EXPECT_TRUE(view()->staffCard()->clockOutAllButton()->isEnabled());
        savePicture(page.get(), QStringLiteral("clock_%1").arg(QLatin1String(s.name)));
    }
}

// One spy counts over both kinds of refusal: 1 after the sign-in error, still 1 when the page is
// rebuilt with it, 2 after the refused clock PIN.
TEST_F(PinPageTest, ARefusedPinShowsTheRedBannerAndShakesOnce)
{
    registerTerminal();
    open(false);
    // Attached before the first error is set, since a spy sees only signals sent after it was
    // made.
    QSignalSpy shakes(view()->shake(), &ShakeOnError::shakeStarted);

    // The root's sign-in failure.
    page->setError(QStringLiteral("That PIN didn't match. Try again, or check with your manager."));
    EXPECT_EQ(shakes.size(), 1);
    EXPECT_TRUE(view()->shake()->isShaking());
    EXPECT_TRUE(shown("pinBanner"));
    EXPECT_EQ(view()->banner()->tone(), PosStatusTone::negative);
    page->setPin(QString()); // rebuilt with the same error: no second shake
    EXPECT_EQ(shakes.size(), 1);
    // The dots move while the shake runs, so their resting place can be measured only after it
    // ends.
    ASSERT_TRUE(waitUntil([&] { return !view()->shake()->isShaking(); }));
    // One pixel of slack covers integer rounding: dots 100 wide centred in 440 span 170 to 269,
    // whose centre is 219, while half of 440 is 220.
    EXPECT_NEAR(view()->dots()->geometry().center().x(), view()->shake()->width() / 2, 1)
        << "the dots come to rest in the middle";
    page->setError(QString());
    EXPECT_EQ(view()->statusText(), QStringLiteral("Submits on the 4th digit"));

    // A refused clock PIN.
    const auto refusal = std::make_shared<CompletionSignal>();
    // The 401 is held until finish() is called, leaving time to check the busy text and the
    // disabled keypad.
    server.on("POST", kStaffPath, FakeResponse::json("{}", 401).until(refusal));
    view()->modeSwitch()->segment(1)->press();
    QTest::keyClicks(view(), QStringLiteral("0417"));
    EXPECT_EQ(view()->statusText(), QStringLiteral("Checking…"));
    EXPECT_TRUE(view()->keypad()->isPadDisabled());
    refusal->finish();
    ASSERT_TRUE(waitUntil([&] { return !page->state().busy(); }));
    EXPECT_EQ(shakes.size(), 2);
    EXPECT_EQ(view()->banner()->text(),
        QStringLiteral("That PIN didn't match. Try again, or check with your manager."));
    // A refusal empties the entry and frees the keypad, so the next try starts from the first
    // digit.
    EXPECT_EQ(view()->dots()->filled(), 0);
    EXPECT_FALSE(view()->keypad()->isPadDisabled());
    savePicture(page.get(), QStringLiteral("clock_refused"));
}

// Takes the keypad's top under the caption as the baseline and compares it after every change of
// the status line, so keys do not move under a finger. Pairing is measured against a baseline of
// its own.
TEST_F(PinPageTest, TheKeypadStaysPutWhateverTheStatusLineSays)
{
    registerTerminal();
    // Settles the page before measuring, so the position reflects the new text. The keypad is
    // nested, hence the mapping to page coordinates; page is read at each call, so this also works
    // after the second open().
    const auto keypadTop = [this] {
        testing_support::settle(page.get());
        return view()->keypad()->mapTo(page.get(), QPoint(0, 0)).y();
    };

    open(false);
    const int caption = keypadTop();
    ASSERT_EQ(view()->statusText(), QStringLiteral("Submits on the 4th digit"));
    page->setError(QStringLiteral("That PIN didn't match. Try again, or check with your manager."));
    EXPECT_EQ(keypadTop(), caption) << "a two-line refusal";
    page->setError(QString());
    EXPECT_EQ(keypadTop(), caption) << "the caption again";

    const auto clocked = std::make_shared<CompletionSignal>();
    server.on(
        "POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", false)).until(clocked));
    view()->modeSwitch()->segment(1)->press();
    QTest::keyClicks(view(), QStringLiteral("0417"));
    // Confirms that the text really changed before the position is compared; otherwise an unmoved
    // keypad would prove nothing.
    ASSERT_EQ(view()->statusText(), QStringLiteral("Checking…"));
    EXPECT_EQ(keypadTop(), caption) << "checking";
    clocked->finish();
    ASSERT_TRUE(waitUntil([&] { return !page->state().busy(); }));
    ASSERT_EQ(view()->statusText(), QStringLiteral("Clocked in"));
    EXPECT_EQ(keypadTop(), caption) << "a one-line outcome";

    // Pairing says nothing until a code is refused.
    open(true);
    const int quiet = keypadTop();
    page->setError(QStringLiteral("That pairing PIN was not recognised."));
    EXPECT_EQ(keypadTop(), quiet) << "a refused pairing code";
}

TEST_F(PinPageTest, KeysActOnKeyDownOnlyAndLettersAreIgnored)
{
    registerTerminal();
    open(false);
    // A letter, a function key and a release without its press: none may reach the root.
    QTest::keyClick(view(), Qt::Key_A);
    QTest::keyClick(view(), Qt::Key_F5);
    QTest::keyRelease(view(), Qt::Key_7);
    EXPECT_TRUE(rootEntries.isEmpty());
    // The page reports the whole entry after each key, not the key alone: "5", then "53".
    // Backspace drops the last digit and Escape drops them all.
    QTest::keyClick(view(), Qt::Key_5);
    QTest::keyClick(view(), Qt::Key_3);
    EXPECT_EQ(rootEntries.last(), QStringLiteral("53"));
    QTest::keyClick(view(), Qt::Key_Backspace);
    EXPECT_EQ(rootEntries.last(), QStringLiteral("5"));
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_EQ(rootEntries.last(), QString());
    // The keypad's own keys.
    view()->keypad()->keyNamed(QStringLiteral("8"))->press();
    EXPECT_EQ(rootEntries.last(), QStringLiteral("8"));
    view()->keypad()->keyNamed(QStringLiteral("Clear PIN"))->press();
    EXPECT_EQ(rootEntries.last(), QString());
    EXPECT_EQ(PosSignInView::ordinal(1), QStringLiteral("1st"));
    EXPECT_EQ(PosSignInView::ordinal(2), QStringLiteral("2nd"));
    EXPECT_EQ(PosSignInView::ordinal(3), QStringLiteral("3rd"));
    // 11 ends in 1 but takes "th", unlike 1 itself.
    EXPECT_EQ(PosSignInView::ordinal(11), QStringLiteral("11th"));
}

TEST_F(PinPageTest, StaffCardShowsLoadingThenNobodyWhenTheListFails)
{
    registerTerminal();
    const auto failure = std::make_shared<CompletionSignal>();
    // Held back so that the loading text and spinner can be seen before the failure lands.
    server.on("GET", kStaffPath, FakeResponse::json("{}", 500).until(failure));
    open(false);
    EXPECT_EQ(view()->staffCard()->emptyText(), QStringLiteral("Loading…"));
    EXPECT_TRUE(shown("staffSpinner"));
    failure->finish();
    ASSERT_TRUE(waitUntil([&] { return !page->state().loadingStaff(); }));
    EXPECT_TRUE(view()->staffCard()->emptyShown());
    // A failed load reads the same as an empty list.
    EXPECT_EQ(view()->staffCard()->emptyText(), QStringLiteral("Nobody clocked in yet"));
    EXPECT_TRUE(shown("staffCount"));

    // Valid JSON that reports success but has a number where the list belongs: it must end as an
    // empty card too.
    server.on("GET", kStaffPath, FakeResponse::json(R"({"success": true, "clock_in_outs": 7})"));
    view()->findChild<PosPressable *>(QStringLiteral("refreshStaff"))->press();
    ASSERT_TRUE(waitUntil([&] { return !page->state().loadingStaff(); }));
    EXPECT_EQ(view()->staffCard()->emptyText(), QStringLiteral("Nobody clocked in yet"));
}

TEST_F(PinPageTest, ClockOutEveryoneAsksFirstAndSendsTheManagersPin)
{
    registerTerminal();
    // Empty last names, so the dialog's sentence must join the bare first names.
    server.on("GET", kStaffPath,
        FakeResponse::json(
            staffAnswer(staffRecord(1, "Ann", "", false) + "," + staffRecord(2, "Bo", "", false))));
    server.on("POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", true)));
    open(false);
    view()->modeSwitch()->segment(1)->press();
    QTest::keyClicks(view(), QStringLiteral("9021"));
    ASSERT_TRUE(waitUntil([&] { return page->state().canClockOutAll(); }));
    // The dialog names the people on the list, so both must have arrived before it opens.
    ASSERT_TRUE(waitUntil([&] { return page->state().staff().size() == 2; }));

    // Cancel sends nothing and keeps the offer.
    server.clearRequests();
    view()->staffCard()->clockOutAllButton()->press();
    ASSERT_NE(route(), nullptr);
    // "Ann and Bo" is ten characters long, so only the names at the start of the sentence are
    // compared.
    EXPECT_EQ(route()->findChild<QLabel *>(QStringLiteral("clockOutAllBody"))->text().left(10),
        QStringLiteral("Ann and Bo"));
    savePicture(route(), QStringLiteral("clock_out_all_dialog"));
    route()->findChild<PosButton *>(QStringLiteral("clockOutAllCancel"))->press();
    // Waits out any request still under way, so the empty list below is not merely an early look.
    ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 0; }));
    spin();
    EXPECT_TRUE(clockRequests().isEmpty());
    EXPECT_TRUE(page->state().canClockOutAll());

    view()->staffCard()->clockOutAllButton()->press();
    ASSERT_NE(route(), nullptr);
    route()->findChild<PosButton *>(QStringLiteral("clockOutAllConfirm"))->press();
    // The request reaches the server before its answer is handled, so both the count and the end
    // of the busy state are awaited.
    ASSERT_TRUE(waitUntil([&] { return clockRequests().size() == 1 && !page->state().busy(); }));
    // The PIN is the one typed for the clock-in; the dialog did not ask for it again.
    EXPECT_EQ(clockRequests().first().body,
        QByteArray(
            R"({"clock_in_out":{"user_pin":"9021","terminal_id":12,"clock_out_all":true}})"));
    EXPECT_FALSE(shown("clockOutAll"));
}

TEST_F(PinPageTest, TerminalInfoDialogListsTheTerminal)
{
    registerTerminal();
    // Version and build number, which the dialog joins as "3.4.5 (345)".
    config->setPackageInfo({ QStringLiteral("3.4.5"), QStringLiteral("345") });
    open(false);
    view()->terminalInfoButton()->press();
    ASSERT_NE(route(), nullptr);
    EXPECT_EQ(route()->findChild<QLabel *>(QStringLiteral("terminalInfoValue_0"))->text(),
        QStringLiteral("Harbour Pizza"));
    EXPECT_EQ(route()->findChild<QLabel *>(QStringLiteral("terminalInfoValue_3"))->text(),
        QStringLiteral("3.4.5 (345)"));
    savePicture(route(), QStringLiteral("terminal_info_dialog"));
    auto *shell = route()->findChild<PosDialogShell *>();
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(shell->closeButton(), nullptr);
    shell->closeButton()->press();
    // The route may outlive the press for a while, so its disappearance is awaited.
    ASSERT_TRUE(waitUntil([&] { return route() == nullptr; }));
}

} // namespace
