/*
 * Drives the touch date and time pickers as a finger would: a test starts a pick, finds the
 * visible sheet, presses a tile by its index and waits for the answer. The pick runs as a
 * coroutine, so its answer arrives through a callback while the test turns the event loop. Each
 * answer is an optional inside an optional: the outer one tells whether the callback has run, the
 * inner one is what the picker gave.
 */
#include "shared/components/order_details/touch_date_time_picker.h"

#include "shared/components/pos_touch_picker.h"

#include "await.h"

#include <gtest/gtest.h>

namespace {

class TouchPickerTest : public ::testing::Test
{
protected:
    TouchPickerTest()
    {
        window.resize(1280, 800);
        window.show();
    }

    // The picker sheet on screen now (a new one after each step).
    PosTouchPickerSheet *sheet(PosTouchPickerSheet *previous = nullptr)
    {
        // Passing the previous sheet skips it, as it may still be visible when the next step
        // opens. On a timeout this returns null, so callers assert before using it.
        PosTouchPickerSheet *found = nullptr;
        testing_support::waitUntil([&] {
            for (auto *s : window.findChildren<PosTouchPickerSheet *>()) {
                if (s != previous && s->isVisible()) {
                    found = s;
                }
            }
            return found != nullptr;
        });
        return found;
    }

    QWidget window;
    TouchDateTimePicker picker;
};

TEST_F(TouchPickerTest, DateOffersEveryDayFromFirstToLast)
{
    std::optional<std::optional<QDate>> answer;
    QCoro::connect(
        picker.pickDate(&window, QDate(2026, 10, 20), QDate(2026, 10, 22), QDate(2026, 11, 4)),
        &window, [&answer](std::optional<QDate> d) { answer = d; });
    PosTouchPickerSheet *s = sheet();
    ASSERT_NE(s, nullptr);
    // 20 to 31 October fill tiles 0 to 11 and 1 to 4 November tiles 12 to 15, so tile 16 must not
    // exist.
    EXPECT_NE(s->view()->tile(15), nullptr);
    EXPECT_EQ(s->view()->tile(16), nullptr);
    EXPECT_EQ(s->view()->tile(0)->option().label, QStringLiteral("Tue 20 Oct"));
    EXPECT_TRUE(s->view()->tile(2)->option().selected);
    s->view()->tile(15)->press();
    ASSERT_TRUE(testing_support::waitUntil([&answer] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QDate(2026, 11, 4));
}

TEST_F(TouchPickerTest, TimeIsAnHourThenAMinuteKeepingTheStartingMinute)
{
    std::optional<std::optional<QTime>> answer;
    QCoro::connect(picker.pickTime(&window, QTime(12, 22)), &window,
        [&answer](std::optional<QTime> t) { answer = t; });
    PosTouchPickerSheet *hours = sheet();
    ASSERT_NE(hours, nullptr);
    EXPECT_TRUE(hours->view()->tile(12)->option().selected);
    hours->view()->tile(18)->press();
    PosTouchPickerSheet *minutes = sheet(hours);
    ASSERT_NE(minutes, nullptr);
    // 00, 05, 10, 15, 20, 22, 25, ...: the starting minute sits in its place.
    EXPECT_EQ(minutes->view()->tile(5)->option().label, QStringLiteral("22"));
    EXPECT_TRUE(minutes->view()->tile(5)->option().selected);
    // The extra 22 at index 5 moves 25 from index 5 to index 6.
    minutes->view()->tile(6)->press();
    ASSERT_TRUE(testing_support::waitUntil([&answer] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QTime(18, 25));
}

} // namespace
