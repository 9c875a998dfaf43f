/*
 * Follows toasts and the app banner through their life on a screen. A toast is requested from some
 * widget, the host of that screen shows it, and the host's current toast is null once it has gone;
 * the cases cover replacing, timing out, acting and closing. Times are shortened and the waits
 * watch a condition, so the tests compare which toast goes first and not exact durations. The
 * banner cases read rendered pixels, wrapped lines and the accessible name.
 */
#include "await.h"
#include "kit_test_env.h"

#include "shared/components/design/pos_app_banner.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_toast.h"
#include "theme/pos_colors.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Looks through the widgets of the whole application and not just one host, so a toast left on
// another screen is counted too. A toast that is hidden but not yet deleted does not count.
int visibleToasts()
{
    int n = 0;
    for (QWidget *w : QApplication::allWidgets()) {
        if (qobject_cast<PosToast *>(w) != nullptr && w->isVisible()) {
            ++n;
        }
    }
    return n;
}

class PosToastTest : public ::testing::Test
{
protected:
    PosToastTest()
    {
        screen.resize(1024, 768);
        auto *layout = new QVBoxLayout(&screen);
        // Toasts are requested from this child while the host belongs to the screen, so the host
        // has to be found from a widget further down.
        deepChild = new QWidget;
        layout->addWidget(deepChild);
        host = new PosToastHost(&screen, options);
        screen.show();
    }

    // Short enough for quick tests. The 600 ms entry is far above the two of 40 ms, so one toast
    // can still be up when another has run out.
    PosToastOptions options { 40ms, 600ms, 40ms };
    QWidget screen;
    QWidget *deepChild;
    PosToastHost *host;
};

TEST_F(PosToastTest, ALaterToastReplacesTheOneOnScreen)
{
    PosToast::show(deepChild, QStringLiteral("Saved"), PosToastKind::success);
    // A guarded pointer, because the first toast may be deleted when the second arrives. The check
    // below accepts both a deleted toast and one that is merely hidden.
    QPointer<PosToast> first = host->current();
    ASSERT_TRUE(first);
    PosToast::error(deepChild, QStringLiteral("Print failed"));
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->message(), QStringLiteral("Print failed"));
    EXPECT_EQ(host->current()->kind(), PosToastKind::error);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(visibleToasts(), 1);
}

TEST_F(PosToastTest, FloatsAboveTheBottomEdgeAtItsWidth)
{
    PosToast::show(deepChild, QStringLiteral("Order sent"));
    PosToast *toast = host->current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->width(), 420);
    // Twice the left edge plus the width equals the screen's width when both margins are equal: 2
    // × 302 + 420 = 1024.
    EXPECT_EQ(toast->x() * 2 + toast->width(), screen.width()); // centred
    // Together these two bounds keep the toast in the lower half of the screen, with its top below
    // 384 and its bottom above 768.
    EXPECT_LT(toast->geometry().bottom(), screen.height());
    EXPECT_GT(toast->geometry().top(), screen.height() / 2);
}

TEST_F(PosToastTest, EachKindClosesAfterItsOwnTime)
{
    // These hosts are built without options to read the default times; the fixture's own host has
    // the shortened ones.
    EXPECT_EQ(PosToastHost(&screen).durationFor(PosToastKind::success), 3000ms);
    EXPECT_EQ(PosToastHost(&screen).durationFor(PosToastKind::error), 8000ms);
    EXPECT_EQ(PosToastHost(&screen).durationFor(PosToastKind::info), 3000ms);

    PosToast::success(deepChild, QStringLiteral("Saved"));
    // Waiting until the success toast has gone makes sure that the error below starts on an empty
    // host.
    EXPECT_TRUE(testing_support::waitUntil([&] { return host->current() == nullptr; }, 2s));

    // An error with an action outlives the success toast's time.
    bool acted = false;
    PosToast::error(deepChild, QStringLiteral("Print failed"), QStringLiteral("Print history"),
        [&] { acted = true; });
    // A success toast shown at the same moment on another screen closes first.
    QWidget otherScreen;
    // A host shows one toast at a time, so a success toast on the same screen would replace the
    // error. A second host lets both run side by side.
    auto *otherHost = new PosToastHost(&otherScreen, options);
    PosToast::success(&otherScreen, QStringLiteral("Saved"));
    ASSERT_NE(otherHost->current(), nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return otherHost->current() == nullptr; }));
    // The end of the other toast serves as the clock: the error is still up at that moment, so its
    // time is the longer one.
    ASSERT_NE(host->current(), nullptr);
    QTest::mouseClick(
        host->current()->findChild<PosPressable *>(QStringLiteral("toastAction")), Qt::LeftButton);
    // The callback has run by the time the click returns, while the toast itself may go a little
    // later, hence the wait that follows.
    EXPECT_TRUE(acted);
    EXPECT_TRUE(testing_support::waitUntil([&] { return host->current() == nullptr; }, 3s));
    EXPECT_EQ(visibleToasts(), 0);
}

TEST_F(PosToastTest, CloseDismissesAtOnce)
{
    PosToast::show(deepChild, QStringLiteral("Hello"), PosToastKind::info);
    ASSERT_NE(host->current(), nullptr);
    QTest::mouseClick(
        host->current()->findChild<PosPressable *>(QStringLiteral("toastClose")), Qt::LeftButton);
    // Read straight after the click with no wait, so closing has to take effect within the click
    // itself.
    EXPECT_EQ(host->current(), nullptr);
}

// There are two ways to have no host: a widget on a screen without one, and a null widget. Both
// drop the message quietly, so a caller need not check first.
TEST(PosToastWithoutHost, DoesNothingAndRaisesNothing)
{
    QWidget orphan;
    orphan.show();
    // Comparing with this count instead of zero keeps toasts left by other cases from deciding the
    // result.
    const int before = visibleToasts();
    EXPECT_NO_THROW(PosToast::show(&orphan, QStringLiteral("Nobody sees this")));
    EXPECT_NO_THROW(PosToast::error(nullptr, QStringLiteral("Nor this")));
    EXPECT_EQ(visibleToasts(), before);
    EXPECT_EQ(orphan.findChild<PosToast *>(), nullptr);
}

TEST(PosToastLook, KindsHaveTheirFillsAndBorders)
{
    EXPECT_EQ(posToastLook(PosToastKind::success).fill, PosColors::primarySoft);
    EXPECT_EQ(posToastLook(PosToastKind::success).border, PosColors::primaryLine);
    EXPECT_EQ(posToastLook(PosToastKind::error).foreground, PosColors::dangerDark);
    EXPECT_EQ(posToastLook(PosToastKind::info).fill, PosColors::ink);
    EXPECT_FALSE(posToastLook(PosToastKind::info).border.has_value());
}

// Negative, attention and positive have their own backgrounds, while info, deal and neutral share
// the same dark one.
TEST(PosAppBanner, ToneDecidesTheBackground)
{
    const std::pair<PosStatusTone, QRgb> rows[] = {
        { PosStatusTone::negative, 0xFFC8312B },
        { PosStatusTone::attention, 0xFF8A5A00 },
        { PosStatusTone::positive, 0xFF0A7F41 },
        { PosStatusTone::info, 0xFF14171A },
        { PosStatusTone::deal, 0xFF14171A },
        { PosStatusTone::neutral, 0xFF14171A },
    };
    for (const auto &[tone, colour] : rows) {
        PosAppBanner banner(QStringLiteral("Applying settings from Back Office…"), tone);
        banner.resize(600, 40);
        const QImage image = kit_test::render(&banner);
        // The text has 8 pixels of space above it, so row 4 shows background alone.
        EXPECT_EQ(image.pixel(4, 4), colour) << static_cast<int>(tone);
    }
}

TEST(PosAppBanner, ALongMessageStopsAtTwoLinesWithAnEllipsis)
{
    PosAppBanner banner(QStringLiteral("Display size is set too large for this screen. Set Display "
                                       "size to Default in Android settings. Then restart the "
                                       "terminal and sign in again to carry on."),
        PosStatusTone::negative);
    banner.resize(320, 40);
    EXPECT_EQ(banner.height(), banner.heightForWidth(320)); // the banner fits its height itself
    const QStringList lines = banner.shownLines();
    // Stops the case before last() is called on a list that might be empty.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();

    PosAppBanner oneLine(QStringLiteral("Short"), PosStatusTone::negative);
    EXPECT_LT(oneLine.heightForWidth(320), banner.heightForWidth(320));
    // One line of 18 with 8 above and below makes 34.
    EXPECT_EQ(oneLine.heightForWidth(320), 18 + 2 * 8);
}

TEST(PosAppBanner, IsALiveNotificationNamedByItsMessage)
{
    PosAppBanner banner(
        QStringLiteral("Applying settings from Back Office…"), PosStatusTone::attention);
    banner.setBusy(true);
    // The interface is fetched once and asked again after setMessage(), so the new name has to
    // come through an interface that a screen reader already holds. Being busy does not alter the
    // name.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&banner);
    EXPECT_EQ(a->role(), QAccessible::Notification);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Applying settings from Back Office…"));
    banner.setMessage(QStringLiteral("Done"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Done"));
}

TEST(PosAppBanner, AnimatesToneChangesOnScreen)
{
    PosAppBanner banner(QStringLiteral("Warning"), PosStatusTone::negative);
    banner.resize(400, 40);
    banner.show();
    banner.setTone(PosStatusTone::positive);
    // Right after the change the pixel may be anywhere between the two colours. The banner is
    // rendered again until the pixel equals the final green exactly, for at most 2 seconds.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return kit_test::render(&banner).pixel(4, 4) == PosColors::primary.rgba(); }, 2s));
}

} // namespace
