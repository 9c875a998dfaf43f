/*
 * Exercises WindowsTouchKeyboard with a test fixture that plays the host on the other side of the
 * same MethodMessenger. Insets enter through sendInset and show up as overlap(), as
 * overlapChanged, as scrolling of the focused field and as the bottom inset of
 * WindowsTouchKeyboardInsets. Focus moves between real widgets, and the "hide" calls that follow
 * are counted in hides. An inset sent before install() gets notImplemented, so the tests that
 * expect the keyboard to react install it first. A hide is delayed, so the focus tests let the
 * delay pass before they judge the final count.
 */
#include "method_channel.h"
#include "shared/components/keyboard/windows_touch_keyboard.h"
#include "shared/components/keyboard/windows_touch_keyboard_insets.h"

#include "await.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include "row_name.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;

// The host's end of the channel: it sends insets and counts the application's "hide" requests.
class KeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A call under another name fails the running test but is still counted, because EXPECT_EQ
        // does not leave the handler.
        messenger.setHandler(MethodMessenger::Side::host,
            QString::fromLatin1(kTouchKeyboardChannel),
            [this](const QString &method, const QVariant &) {
                EXPECT_EQ(method, QStringLiteral("hide"));
                ++hides;
                return MethodReply::success();
            });
    }

    MethodReply sendInset(const QVariant &value)
    {
        // The reply is the return value, so a test can check it, and the overlap it caused,
        // without running the event loop.
        return MethodChannel(
            &messenger, QString::fromLatin1(kTouchKeyboardChannel), MethodMessenger::Side::host)
            .invokeMethod(QStringLiteral("inset"), value);
    }

    // A window holding a text field, a read-only field and a button, focused and active.
    void buildWindow()
    {
        // The window owns its layout and the four widgets, so the raw pointers are good only as
        // long as window holds this widget.
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        secondField = new QLineEdit(window.get());
        readOnly = new QLineEdit(window.get());
        readOnly->setReadOnly(true);
        button = new QPushButton(QStringLiteral("Pay"), window.get());
        for (QWidget *w : { static_cast<QWidget *>(field), static_cast<QWidget *>(secondField),
                 static_cast<QWidget *>(readOnly), static_cast<QWidget *>(button) }) {
            column->addWidget(w);
        }
        window->show();
        // The window has to be active before focus() is called, because
        // QApplication::focusWidget() names a widget of the active window only.
        QApplication::setActiveWindow(window.get());
        focus(field);
    }

    static void focus(QWidget *w)
    {
        // A failed ASSERT here returns from this helper alone; the calling test carries on.
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), w);
    }

    // Runs the event loop until a timer started now with the keyboard's delay has fired: any
    // hide the keyboard scheduled before this call has had its turn by then.
    void letTheDelayPass()
    {
        QTimer marker;
        marker.setSingleShot(true);
        // A coarse timer may be off by about 5 percent, which could eat into the 50 ms margin that
        // keeps the marker behind the keyboard's own timer.
        marker.setTimerType(Qt::PreciseTimer);
        QSignalSpy fired(&marker, &QTimer::timeout);
        marker.start(WindowsTouchKeyboard::Options {}.hideDelay + 50ms);
        ASSERT_TRUE(testing_support::waitForSignal(fired, 5000ms));
    }

    MethodMessenger messenger;
    // Built with the address of messenger, so it stays declared after it: members are destroyed in
    // reverse order, and the messenger then outlives the keyboard.
    WindowsTouchKeyboard keyboard { &messenger, WindowsTouchKeyboard::Options {} };
    int hides = 0;
    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
    QLineEdit *secondField = nullptr;
    QLineEdit *readOnly = nullptr;
    QPushButton *button = nullptr;
};

struct InsetCase
{
    const char *name;
    QVariant value;
    double overlap;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const InsetCase &c, std::ostream *out)
{
    *out << c.name;
}

class InsetTest : public KeyboardTest, public testing::WithParamInterface<InsetCase>
{
};

TEST_P(InsetTest, KeepsTheCoveredHeightNeverBelowZero)
{
    keyboard.install();
    const MethodReply reply = sendInset(GetParam().value);
    EXPECT_EQ(reply.status, MethodReply::Status::success);
    EXPECT_EQ(keyboard.overlap(), GetParam().overlap);
    // -0.0 compares equal to 0.0, so the check above cannot tell them apart; only the sign bit
    // shows that the NegativeZero row was normalised.
    EXPECT_FALSE(std::signbit(keyboard.overlap()));
}

// WholeNumber arrives as a qint64 and must be accepted like a double. A NaN that got through would
// fail the overlap check, since NaN equals nothing, not even itself.
INSTANTIATE_TEST_SUITE_P(Values, InsetTest,
    testing::Values(InsetCase { "Docked", QVariant(300.0), 300.0 },
        InsetCase { "WholeNumber", QVariant(qint64(120)), 120.0 },
        InsetCase { "Negative", QVariant(-5.0), 0.0 },
        InsetCase { "NegativeZero", QVariant(-0.0), 0.0 },
        InsetCase { "NotANumber", QVariant(std::nan("")), 0.0 }),
    testing_support::rowName);

TEST_F(KeyboardTest, AnInsetThatIsNotANumberFailsOnlyThatCall)
{
    keyboard.install();
    ASSERT_TRUE(sendInset(250.0).ok());
    // Attached after the accepted 250, so that the count below covers the refused calls alone.
    QSignalSpy changed(&keyboard, &WindowsTouchKeyboard::overlapChanged);
    // QVariant itself would convert "300" to 300 and true to 1, so the errors expected here mean
    // that the type of the value decides, not whether it can be converted.
    for (const QVariant &bad : { QVariant(QStringLiteral("300")), QVariant(), QVariant(true) }) {
        const MethodReply reply = sendInset(bad);
        EXPECT_EQ(reply.status, MethodReply::Status::error) << bad.typeName();
        EXPECT_FALSE(reply.errorMessage.isEmpty());
    }
    EXPECT_EQ(keyboard.overlap(), 250.0);
    EXPECT_EQ(changed.count(), 0);
    // The channel keeps working after the refused calls.
    EXPECT_TRUE(sendInset(100.0).ok());
    EXPECT_EQ(keyboard.overlap(), 100.0);
}

TEST_F(KeyboardTest, ListenersHearOnlyRealChanges)
{
    keyboard.install();
    QSignalSpy changed(&keyboard, &WindowsTouchKeyboard::overlapChanged);
    sendInset(300.0);
    sendInset(300.0);
    sendInset(0.0);
    sendInset(-2.0);
    // The first 300 moves the overlap from 0 to 300, the second repeats it, 0 is the second
    // change, and -2 is raised to 0, which is already the value: four calls, two signals.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toDouble(), 300.0);
    EXPECT_EQ(changed.at(1).at(0).toDouble(), 0.0);
}

TEST_F(KeyboardTest, OtherMethodsAreAnsweredAndIgnored)
{
    keyboard.install();
    const MethodReply reply = MethodChannel(
        &messenger, QString::fromLatin1(kTouchKeyboardChannel), MethodMessenger::Side::host)
                                  .invokeMethod(QStringLiteral("resize"), 12.0);
    // An unknown method gets success, not notImplemented, and its 12.0 must not be taken for an
    // inset.
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(keyboard.overlap(), 0.0);
}

TEST_F(KeyboardTest, BeforeInstallTheChannelIsNotAnswered)
{
    EXPECT_EQ(sendInset(300.0).status, MethodReply::Status::notImplemented);
    EXPECT_EQ(keyboard.overlap(), 0.0);
}

TEST_F(KeyboardTest, FocusLeavingTextSendsExactlyOneHideAfterTheDelay)
{
    keyboard.install();
    keyboard.install(); // a second install must not double the focus listener
    buildWindow();
    focus(button);
    // A hide sent at once, or queued without a delay, would be counted here.
    QCoreApplication::processEvents();
    EXPECT_EQ(hides, 0) << "hidden before the delay";
    letTheDelayPass();
    EXPECT_EQ(hides, 1);
}

TEST_F(KeyboardTest, FocusReturningToTextWithinTheDelaySendsNoHide)
{
    keyboard.install();
    buildWindow();
    focus(button);
    focus(secondField);
    // No events are processed between the two focus moves, so the pending hide has to be dropped
    // by the focus change itself and not when its timer fires.
    EXPECT_FALSE(keyboard.hidePending());
    letTheDelayPass();
    EXPECT_EQ(hides, 0);
}

TEST_F(KeyboardTest, AReadOnlyFieldIsNotEditing)
{
    keyboard.install();
    buildWindow();
    EXPECT_TRUE(WindowsTouchKeyboard::editingText());
    focus(readOnly);
    // Going from an editable field to a read-only one counts as leaving text, so it ends in one
    // hide, just as going to a button does.
    EXPECT_FALSE(WindowsTouchKeyboard::editingText());
    letTheDelayPass();
    EXPECT_EQ(hides, 1);
}

TEST_F(KeyboardTest, WithoutAHostHideGoesNowhere)
{
    // The fixture's own keyboard stays uninstalled in this test, so a hide could come only from
    // this second one, which has no messenger to send it through.
    WindowsTouchKeyboard alone(nullptr, WindowsTouchKeyboard::Options {});
    alone.install();
    buildWindow();
    focus(button);
    letTheDelayPass();
    EXPECT_EQ(hides, 0);
    EXPECT_EQ(alone.overlap(), 0.0);
}

TEST_F(KeyboardTest, AnInsetScrollsTheFocusedFieldIntoView)
{
    keyboard.install();
    window = std::make_unique<QWidget>();
    window->resize(400, 300);
    auto *outer = new QVBoxLayout(window.get());
    auto *area = new QScrollArea(window.get());
    outer->addWidget(area);
    // Created without a parent because setWidget() hands it to the scroll area. At 2000 high in a
    // window of 300, it leaves the field at 1900 far below the visible part.
    auto *content = new QWidget();
    content->setFixedSize(360, 2000);
    auto *low = new QLineEdit(content);
    low->setGeometry(10, 1900, 200, 30);
    area->setWidget(content);
    window->show();
    QApplication::setActiveWindow(window.get());
    focus(low);
    QScrollBar *bar = area->verticalScrollBar();
    // Puts the field out of view whatever focusing it did, so that a later move of the bar comes
    // from the inset.
    bar->setValue(0);

    QSignalSpy moved(bar, &QScrollBar::valueChanged);
    sendInset(300.0);
    EXPECT_EQ(bar->value(), 0) << "scrolled before the next frame";
    // The bar may move in several steps, hence the loop. Its maximum is 2000 minus the viewport
    // height, so at 100 short of it the view ends at 2000 - 100 = 1900, exactly where the field
    // begins.
    while (bar->value() < bar->maximum() - 100) {
        ASSERT_TRUE(testing_support::waitForSignal(moved, 5000ms))
            << "the field was not brought into view";
    }
    EXPECT_TRUE(low->visibleRegion().boundingRect().height() > 0);
}

TEST_F(KeyboardTest, NoInsetRevealsNothing)
{
    keyboard.install();
    // Stored as 0, so the 0.0 sent later changes nothing either, and there is no covered height to
    // scroll away from.
    sendInset(-5.0);
    window = std::make_unique<QWidget>();
    auto *area = new QScrollArea(window.get());
    auto *content = new QWidget();
    content->setFixedSize(360, 2000);
    auto *low = new QLineEdit(content);
    low->setGeometry(10, 1900, 200, 30);
    area->setWidget(content);
    area->resize(400, 300);
    window->show();
    QApplication::setActiveWindow(window.get());
    focus(low);
    area->verticalScrollBar()->setValue(0);
    sendInset(0.0);
    QCoreApplication::processEvents();
    // Gives a scroll that was put off to a later frame time to happen before the bar is checked.
    letTheDelayPass();
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

// The overlap is in device pixels and is divided by ratio; surrounding and bottom are in the units
// of widget geometry.
struct BottomCase
{
    const char *name;
    int surrounding;
    double overlap;
    double ratio;
    int bottom;
};

void PrintTo(const BottomCase &c, std::ostream *out)
{
    *out << c.name;
}

class BottomInsetTest : public testing::TestWithParam<BottomCase>
{
};

TEST_P(BottomInsetTest, ScreensSeeTheLargerOfTheirOwnInsetAndTheKeyboard)
{
    const BottomCase &c = GetParam();
    EXPECT_EQ(
        WindowsTouchKeyboardInsets::bottomInsetFor(c.surrounding, c.overlap, c.ratio), c.bottom);
}

// 300 / 1.5 is 200, and 301 / 1.5 is 200.67, which rounds up to 201. A surrounding inset of 250
// beats the 200 of the keyboard and is not added to it. A ratio of 0 cannot divide, so it counts
// as 1 and gives 300.
INSTANTIATE_TEST_SUITE_P(Ratios, BottomInsetTest,
    testing::Values(BottomCase { "RatioOneAndAHalf", 0, 300.0, 1.5, 200 },
        BottomCase { "RatioOne", 0, 300.0, 1.0, 300 },
        BottomCase { "FractionRoundsUpSoNothingStaysCovered", 0, 301.0, 1.5, 201 },
        BottomCase { "SurroundingLarger", 250, 300.0, 1.5, 250 },
        BottomCase { "NoKeyboard", 12, 0.0, 2.0, 12 },
        BottomCase { "BrokenRatioCountsAsOne", 0, 300.0, 0.0, 300 }),
    testing_support::rowName);

TEST_F(KeyboardTest, TheInsetsViewLiftsItsScreenAboveTheKeyboard)
{
    keyboard.install();
    WindowsTouchKeyboardInsets insets(keyboard);
    auto *screen = new QWidget();
    insets.setChild(screen);
    insets.resize(800, 600);
    insets.show();
    // Read from the widget so that the expected height holds on a display of any ratio.
    const double ratio = insets.devicePixelRatioF();

    sendInset(300.0);
    const int expected = static_cast<int>(std::ceil(300.0 / ratio));
    EXPECT_EQ(insets.bottomInset(), expected);
    EXPECT_GE(expected * ratio, 300.0);
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 800, 600 - expected));

    // The larger inset wins and the two are not summed: at ratio 1.5 expected is 200, the
    // surrounding inset is 240, and the screen keeps 360 of its 600.
    insets.setSurroundingBottomInset(expected + 40);
    EXPECT_EQ(screen->height(), 600 - expected - 40);

    insets.setSurroundingBottomInset(0);
    sendInset(0.0);
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 800, 600));
}

// The test executable runs on a display whose pixel ratio is 1.5, as a scaled touch screen does.
TEST_F(KeyboardTest, OnAOneAndAHalfDisplayAnInsetOf300LeavesAtLeast200Free)
{
    keyboard.install();
    WindowsTouchKeyboardInsets insets(keyboard);
    auto *screen = new QWidget();
    insets.setChild(screen);
    insets.resize(800, 600);
    insets.show();
    ASSERT_DOUBLE_EQ(insets.devicePixelRatioF(), 1.5)
        << "run with QT_SCALE_FACTOR=1.5 (ctest sets it)";
    sendInset(300.0);
    EXPECT_GE(600 - screen->height(), 200);
}

} // namespace
