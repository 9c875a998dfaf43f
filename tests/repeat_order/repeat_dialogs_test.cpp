// The repeat's two dialogs over a window: the confirmation's answers and the report's order.
#include "pages/create_order/repeat_order_dialogs.h"
#include "shared/components/design/pos_pressable.h"

#include "await.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

// Drives the repeat's two dialogs over a real shown window, reaching their widgets by object name
// because each call gives back only a task. QCoro::connect hands the task's result to a lambda;
// the test then presses a button and waits until that lambda has run.
class RepeatDialogsTest : public ::testing::Test
{
protected:
    RepeatDialogsTest()
    {
        window.resize(1280, 800);
        window.show();
    }

    // Polls because the dialog may not be built yet when its task starts. The result stays null if
    // the wait ends without a match of both name and type, so check it before use.
    template<typename W> W *find(const QString &name)
    {
        W *found = nullptr;
        testing_support::waitUntil([&] {
            found = window.findChild<W *>(name);
            return found != nullptr;
        });
        return found;
    }

    QWidget window;
};

TEST_F(RepeatDialogsTest, OnlyRepeatOrderConfirms)
{
    for (const bool accept : { false, true }) {
        std::optional<bool> answer;
        QCoro::connect(repeat_order_dialogs::confirmDiscardCurrentBasket(&window), &window,
            [&answer](bool value) { answer = value; });
        auto *message = find<QLabel>(QStringLiteral("repeatConfirmMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), repeat_order_texts::confirmMessage);
        find<PosPressable>(
            accept ? QStringLiteral("repeatConfirmAccept") : QStringLiteral("repeatConfirmCancel"))
            ->press();
        ASSERT_TRUE(testing_support::waitUntil([&answer] { return answer.has_value(); }));
        EXPECT_EQ(*answer, accept);
        // Both passes share one window and the same object names. Without waiting for this dialog
        // to go, the second pass could find and press the first one's widgets.
        ASSERT_TRUE(testing_support::waitUntil([this] {
            return window.findChild<QWidget *>(QStringLiteral("repeatConfirmDialog")) == nullptr;
        }));
    }
}

TEST_F(RepeatDialogsTest, TheReportShowsTheFailureFirstAndOkClosesIt)
{
    bool closed = false;
    QCoro::connect(repeat_order_dialogs::showReport(&window,
                       { QStringLiteral("Connection error."),
                           { QStringLiteral("Added 1 of 2 items."),
                               QStringLiteral("Add anything missing from the menu.") } }),
        &window, [&closed] { closed = true; });
    auto *error = find<QLabel>(QStringLiteral("repeatReportError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Connection error.");
    // The suffix counts paragraphs from zero, so _1 is the second of the two passed in.
    EXPECT_EQ(find<QLabel>(QStringLiteral("repeatReportText_1"))->text(),
        "Add anything missing from the menu.");
    find<PosPressable>(QStringLiteral("repeatReportOk"))->press();
    EXPECT_TRUE(testing_support::waitUntil([&closed] { return closed; }));
}

} // namespace
