/*
 * Drives the gate for a disabled store from its controller. Marking the store disabled or enabled
 * shows or hides the gate over its parent, while the overlay inside carries the message, the info
 * line, the retry button and the caption. A click on retry travels the other way and comes out of
 * the controller as a probe request. Each case creates its gate after the fixture's root and
 * controller, so the gate is destroyed before both.
 */
#include "kit_test_env.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/store_disabled_overlay.h"
#include "shared/controllers/store_status_controller.h"
#include "theme/pos_colors.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class StoreGateTest : public ::testing::Test
{
protected:
    StoreGateTest()
    {
        root.resize(1024, 768);
        root.show();
    }

    QWidget root;
    StoreStatusController controller;
};

TEST_F(StoreGateTest, ShowsNothingUntilTheStoreIsDisabled)
{
    StoreDisabledGate gate(&controller, QStringLiteral("42"), QStringLiteral("High Street"),
        QStringLiteral("2.12.0"), &root);
    EXPECT_FALSE(gate.isVisible());
    // An empty reason still shows the gate, with a standard message in its place. Marking the
    // store disabled again replaces the message while the gate stays up.
    controller.markDisabled(QString());
    EXPECT_TRUE(gate.isVisible());
    EXPECT_EQ(gate.geometry(), root.rect());
    EXPECT_EQ(gate.overlay()->messageText(), QStringLiteral("Store is disabled."));
    EXPECT_EQ(gate.overlay()->findChild<QLabel *>(QStringLiteral("storeDisabledInfo"))->text(),
        QStringLiteral("Store: High Street   ·   Terminal: 42   ·   Version: 2.12.0"));
    controller.markDisabled(QStringLiteral("Subscription expired"));
    EXPECT_EQ(gate.overlay()->messageText(), QStringLiteral("Subscription expired"));
    controller.markEnabled();
    EXPECT_FALSE(gate.isVisible());

    // A gate with no controller can be built and stays hidden.
    StoreDisabledGate orphan(nullptr, {}, {}, {}, &root);
    EXPECT_FALSE(orphan.isVisible());
}

TEST_F(StoreGateTest, RetryAsksForACheckUnlessOneRuns)
{
    StoreDisabledGate gate(&controller, {}, {}, {}, &root);
    controller.markDisabled(QStringLiteral("Disabled"));
    // Attached only after the store is disabled, so it counts nothing but the requests made below.
    QSignalSpy probes(&controller, &StoreStatusController::probeRequested);
    QTest::mouseClick(gate.overlay()->retryButton(), Qt::LeftButton);
    EXPECT_EQ(probes.count(), 1);

    // While a check runs, neither the button nor a direct probeNow() may ask for another, so the
    // count stays at 1.
    controller.setChecking(true);
    EXPECT_TRUE(gate.overlay()->retryButton()->isLoading());
    QTest::mouseClick(gate.overlay()->retryButton(), Qt::LeftButton);
    controller.probeNow();
    EXPECT_EQ(probes.count(), 1);

    controller.setChecking(false);
    controller.setLastCheckedAt(QDateTime(QDate(2026, 3, 2), QTime(9, 5)));
    EXPECT_EQ(gate.overlay()->findChild<QLabel *>(QStringLiteral("storeDisabledCaption"))->text(),
        QStringLiteral("Checking every few minutes — last checked 09:05."));
}

TEST(StoreDisabledOverlay, CaptionAndInfoLine)
{
    EXPECT_EQ(StoreDisabledOverlay::checkCaption(std::nullopt),
        QStringLiteral("Checking every few minutes."));
    // Empty parts drop out together with their label and separator; with all three empty, the line
    // is empty too.
    EXPECT_EQ(StoreDisabledOverlay::infoLine({}, {}, {}), QString());
    EXPECT_EQ(StoreDisabledOverlay::infoLine({}, {}, QStringLiteral("2.12.0")),
        QStringLiteral("Version: 2.12.0"));
}

TEST_F(StoreGateTest, GalleryPicture)
{
    StoreDisabledGate gate(&controller, QStringLiteral("42"), QStringLiteral("High Street"),
        QStringLiteral("2.12.0"), &root);
    controller.setLastCheckedAt(QDateTime(QDate(2026, 3, 2), QTime(9, 5)));
    controller.markDisabled(QStringLiteral("This account has been suspended."));
    QTest::qWait(1);
    const QImage image = kit_test::render(&root);
    image.save(kit_test::galleryDir() + QStringLiteral("/store_disabled.png"));
    // The gate covers all of root, so a pixel near the corner must already have its dark, fully
    // opaque colour.
    EXPECT_EQ(image.pixel(5, 5), 0xFF152840u);
}

} // namespace
