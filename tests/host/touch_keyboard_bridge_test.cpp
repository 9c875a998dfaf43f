/*
 * Tests how much of the window the touch keyboard covers and how the bridge tells the application.
 * The placement table calls TouchKeyboardBridge::coveredHeight with plain rectangles. The
 * BridgeTest cases drive a fake pane and record the "inset" calls that arrive at the application
 * side of a MethodMessenger; requests such as "hide" go the other way through askHost. The last
 * test uses the desktop's real pane instead of the fake.
 */
#include "fake_input_pane.h"
#include "input_method_pane.h"
#include "method_channel.h"
#include "touch_keyboard_bridge.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A maximised window's client area on a 1920 × 1080 screen, in physical pixels.
const QRect kClient(0, 40, 1920, 1040);

struct CoverCase
{
    const char *name;
    QRect client;
    QRect pane;
    double covered;
};

void PrintTo(const CoverCase &c, std::ostream *out)
{
    *out << c.name;
}

class CoveredHeightTest : public testing::TestWithParam<CoverCase>
{
};

TEST_P(CoveredHeightTest, CountsThePixelsOfTheClientAreaUnderTheKeyboard)
{
    EXPECT_EQ(
        TouchKeyboardBridge::coveredHeight(GetParam().client, GetParam().pane), GetParam().covered);
}

// The result is the height of the overlap, and rectangles that only share an edge do not overlap.
// In PartlyBelowTheClient the client spans y 0 to 600 and the pane 500 to 800, which leaves 100.
// In ReachingAboveTheClientTop the pane spans 50 to 450 and encloses the client's 100 to 300, so
// the whole 200 counts.
INSTANTIATE_TEST_SUITE_P(Placements, CoveredHeightTest,
    testing::Values(CoverCase { "DockedAcrossTheBottom", kClient, QRect(0, 780, 1920, 300), 300.0 },
        CoverCase {
            "FloatingBesideTheWindow", QRect(0, 0, 1000, 1000), QRect(1000, 500, 600, 300), 0.0 },
        CoverCase { "TouchingTheLeftEdgeFromOutside", QRect(500, 0, 800, 800),
            QRect(100, 600, 400, 300), 0.0 },
        CoverCase { "ReachingAboveTheClientTop", QRect(100, 100, 800, 200), QRect(0, 50, 1920, 400),
            200.0 },
        CoverCase {
            "EntirelyBelowTheClient", QRect(0, 0, 1920, 600), QRect(0, 700, 1920, 300), 0.0 },
        CoverCase { "StartingExactlyAtTheClientBottom", QRect(0, 0, 1920, 600),
            QRect(0, 600, 1920, 300), 0.0 },
        CoverCase {
            "PartlyBelowTheClient", QRect(0, 0, 1920, 600), QRect(0, 500, 1920, 300), 100.0 }),
    testing_support::rowName);

// The application's end of the channel, recording every inset the host sends.
class BridgeTest : public testing::Test
{
protected:
    // Registered before any bridge exists, because a bridge may send its first inset while it is
    // being constructed.
    void SetUp() override
    {
        messenger.setHandler(MethodMessenger::Side::application,
            QString::fromLatin1(kTouchKeyboardChannel),
            [this](const QString &method, const QVariant &argument) {
                EXPECT_EQ(method, QStringLiteral("inset"));
                EXPECT_EQ(argument.typeId(), QMetaType::Double);
                insets.push_back(argument.toDouble());
                return MethodReply::success();
            });
    }

    // Places the pane before the bridge is built, so a test that wants a keyboard up from the
    // start sets initialPane first. The bridge takes ownership of the pane; the raw pointer is
    // kept only to drive it and must not be used once the bridge is gone. The client area is
    // passed as a callback, so later changes to client are seen without telling the bridge.
    TouchKeyboardBridge &makeBridge()
    {
        auto owned = std::make_unique<FakeInputPane>();
        pane = owned.get();
        pane->place(initialPane);
        bridge = std::make_unique<TouchKeyboardBridge>(
            &messenger, [this] { return client; }, std::move(owned));
        return *bridge;
    }

    MethodReply askHost(const QString &method)
    {
        return MethodChannel(&messenger, QString::fromLatin1(kTouchKeyboardChannel),
            MethodMessenger::Side::application)
            .invokeMethod(method);
    }

    MethodMessenger messenger;
    QRect client = kClient;
    QRect initialPane;
    FakeInputPane *pane = nullptr;
    // Declared after messenger and client, so it is destroyed before both of them.
    std::unique_ptr<TouchKeyboardBridge> bridge;
    std::vector<double> insets;
};

TEST_F(BridgeTest, SendsEachNewCoveredHeightOnce)
{
    makeBridge();
    pane->show(QRect(0, 780, 1920, 300));
    pane->show(QRect(0, 780, 1920, 300)); // the same geometry again
    pane->hide();
    pane->hide();
    EXPECT_EQ(insets, (std::vector<double> { 300.0, 0.0 }));
}

// The pane starts at x 1200, right of the client's edge at 1000, so the covered height stays 0. A
// first value of 0 is not news to the application and is not sent.
TEST_F(BridgeTest, FloatingKeyboardWithoutOverlapSendsNothing)
{
    client = QRect(0, 0, 1000, 1000);
    makeBridge();
    pane->show(QRect(1200, 500, 600, 300));
    EXPECT_TRUE(insets.empty());
}

TEST_F(BridgeTest, MovingTheWindowResendsOnlyWhenTheCoveredHeightChanges)
{
    makeBridge();
    pane->show(QRect(0, 780, 1920, 300));
    client.translate(50, 0); // sideways: still 300 covered
    bridge->resendIfShown();
    // The client now spans y -60 to 980 and the pane still starts at 780, so 200 are covered.
    client.translate(0, -100); // up: the keyboard covers less
    bridge->resendIfShown();
    EXPECT_EQ(insets, (std::vector<double> { 300.0, 200.0 }));
}

TEST_F(BridgeTest, MovingTheWindowWhileTheKeyboardIsHiddenSendsNothing)
{
    makeBridge();
    client.translate(0, 500);
    bridge->resendIfShown();
    EXPECT_TRUE(insets.empty());
}

TEST_F(BridgeTest, AKeyboardAlreadyUpAtStartIsReportedWhileTheBridgeIsMade)
{
    // This pane spans y 880 to 1080 and kClient ends at 1080, so 200 are covered.
    initialPane = QRect(0, 880, 1920, 200);
    makeBridge();
    EXPECT_EQ(insets, (std::vector<double> { 200.0 }));
}

TEST_F(BridgeTest, HideAsksTheKeyboardOnlyWhileItIsShown)
{
    makeBridge();
    const MethodReply idle = askHost(QStringLiteral("hide"));
    EXPECT_EQ(idle.status, MethodReply::Status::success);
    EXPECT_EQ(pane->hideRequests, 0);

    pane->show(QRect(0, 780, 1920, 300));
    const MethodReply shown = askHost(QStringLiteral("hide"));
    EXPECT_EQ(shown.status, MethodReply::Status::success);
    EXPECT_EQ(pane->hideRequests, 1);
}

TEST_F(BridgeTest, AnyOtherMethodIsNotImplemented)
{
    makeBridge();
    EXPECT_EQ(askHost(QStringLiteral("show")).status, MethodReply::Status::notImplemented);
    // "inset" exists only from host to application; asked in the other direction it is as unknown
    // as "show".
    EXPECT_EQ(askHost(QStringLiteral("inset")).status, MethodReply::Status::notImplemented);
}

TEST_F(BridgeTest, WithoutAKeyboardNothingIsSentAndHideStillSucceeds)
{
    // A null pane stands for a desktop without a touch keyboard. The bridge must still answer the
    // channel, so the application need not know the difference.
    bridge = std::make_unique<TouchKeyboardBridge>(
        &messenger, [this] { return client; }, nullptr);
    EXPECT_EQ(askHost(QStringLiteral("hide")).status, MethodReply::Status::success);
    bridge->resendIfShown();
    EXPECT_TRUE(insets.empty());
}

TEST_F(BridgeTest, AGoneBridgeLeavesTheChannelUnanswered)
{
    makeBridge();
    bridge.reset();
    // The messenger outlives the bridge here, so a handler left registered would still be called
    // on a destroyed object.
    EXPECT_EQ(askHost(QStringLiteral("hide")).status, MethodReply::Status::notImplemented);
}

} // namespace

namespace {

// Where no input method with a keyboard runs (as on a headless display), the desktop's keyboard
// is never up: nothing is sent and the screens keep their whole height.
TEST(DesktopKeyboardTest, WithoutAKeyboardOnTheDesktopNoInsetIsSent)
{
    auto pane = InputMethodPane::create();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->shown());
    MethodMessenger messenger;
    int insets = 0;
    messenger.setHandler(MethodMessenger::Side::application,
        QString::fromLatin1(kTouchKeyboardChannel), [&insets](const QString &, const QVariant &) {
            ++insets;
            return MethodReply::success();
        });
    TouchKeyboardBridge bridge(
        &messenger, [] { return kClient; }, std::move(pane));
    bridge.resendIfShown();
    EXPECT_EQ(insets, 0);
}

} // namespace
