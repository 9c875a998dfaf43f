/*
 * Checks the timing and source rules behind the dialog with no widget, event loop or network. A
 * state is opened from the order's inputs and a given "now"; setWhen, timePicked and datePicked
 * then move the due time it keeps, sourcesLoaded or sourcesFailed ends the loading, and submit
 * turns the whole into a result or an error. The methods that depend on the present take it as an
 * argument, so a test can let time pass between two calls. The due time is kept even while the
 * order is set to ASAP, which is why many tests read it when no date would be sent.
 */
#include "shared/components/order_details/model/order_timing_state.h"

#include "row_name.h"
#include "scoped_time_zone.h"

#include <gtest/gtest.h>

namespace {

// Built in the local zone in force at the time of the call, so the same numbers mean another
// instant inside InLondon than elsewhere.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Made before the tests run, in the machine's own zone. The InLondon test therefore builds its own
// times instead of using this one.
const QDateTime kNoon = at(2026, 12, 14, 12, 0);

// A source that is not flagged gets no setting at all, rather than one with the flag off.
OrderSource source(const char *code, const char *name, bool isDefault = false)
{
    OrderSource s;
    s.code = QString::fromUtf8(code);
    s.name = QString::fromUtf8(name);
    if (isDefault) {
        s.orderSourceSetting = OrderSourceSetting {};
        s.orderSourceSetting->isDefault = true;
    }
    return s;
}

// Sets only the date and the source code; the other inputs keep their defaults.
OrderTimingState openedWith(
    std::optional<QDateTime> date, const QDateTime &now, std::optional<QString> code = std::nullopt)
{
    OrderTimingInputs in;
    in.orderDate = std::move(date);
    in.orderSourceCode = std::move(code);
    return OrderTimingState(in, now);
}

// 12:07:40 plus fifteen minutes is 12:22:40, and the seconds are cut to give 12:22.
TEST(OrderTimingOpening, HiddenDueTimeIsFifteenMinutesAheadWithoutSeconds)
{
    OrderTimingState s = openedWith(std::nullopt, at(2026, 12, 14, 12, 7, 40));
    EXPECT_EQ(s.when(), OrderWhen::asap);
    EXPECT_EQ(s.deliveryDate(), at(2026, 12, 14, 12, 22));

    // "Today at…" keeps 12:22 and asks for a time starting there.
    EXPECT_EQ(
        s.setWhen(OrderWhen::today, at(2026, 12, 14, 12, 7, 40)), OrderTimingState::Picker::time);
    EXPECT_EQ(s.deliveryDate(), at(2026, 12, 14, 12, 22));
    EXPECT_EQ(s.when(), OrderWhen::today);
}

// 23:50:10 plus fifteen minutes passes midnight on New Year's Eve, so day, month and year all have
// to roll over.
TEST(OrderTimingOpening, HiddenDueTimeCarriesOverMidnight)
{
    const OrderTimingState s = openedWith(std::nullopt, at(2026, 12, 31, 23, 50, 10));
    EXPECT_EQ(s.deliveryDate(), at(2027, 1, 1, 0, 5));
}

TEST(OrderTimingOpening, WhenFollowsTheGivenDate)
{
    EXPECT_EQ(OrderTimingState::whenFor(std::nullopt, kNoon), OrderWhen::asap);
    EXPECT_EQ(OrderTimingState::whenFor(at(2026, 12, 14, 23, 59), kNoon), OrderWhen::today);
    // Only the calendar day counts: midnight this morning is twelve hours past and is still today,
    // while midnight tonight already belongs to another day.
    EXPECT_EQ(OrderTimingState::whenFor(at(2026, 12, 14, 0, 0), kNoon), OrderWhen::today);
    EXPECT_EQ(OrderTimingState::whenFor(at(2026, 12, 15, 0, 0), kNoon), OrderWhen::anotherDay);
    // Same day and month but a year earlier, which shows that the year is compared too.
    EXPECT_EQ(OrderTimingState::whenFor(at(2025, 12, 14, 12, 0), kNoon), OrderWhen::anotherDay);
    // A given date keeps its seconds until staff pick a time.
    EXPECT_EQ(
        openedWith(at(2026, 12, 16, 9, 30, 12), kNoon).deliveryDate(), at(2026, 12, 16, 9, 30, 12));
}

// secondsAhead is the due time's distance from now, negative for the past. carriesDate is read
// only when the row is not rejected.
struct SubmitCase
{
    const char *name;
    qint64 secondsAhead;
    bool rejected;
    bool carriesDate;
};

class OrderTimingSubmit : public ::testing::TestWithParam<SubmitCase>
{
};

TEST_P(OrderTimingSubmit, DueTimesWithinFifteenMinutesAreAsap)
{
    const SubmitCase &c = GetParam();
    const QDateTime due = kNoon.addSecs(c.secondsAhead);
    // Opening accepts a due time that has already passed; it is submit that refuses it.
    OrderTimingState s = openedWith(due, kNoon, QStringLiteral("web"));
    const OrderTimingState::Submission out = s.submit(kNoon);
    if (c.rejected) {
        EXPECT_FALSE(out.result.has_value());
        EXPECT_EQ(out.error, QStringLiteral("That time has already passed · pick a later one"));
        return;
    }
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->orderSourceCode, QStringLiteral("web"));
    EXPECT_EQ(out.result->orderDate, c.carriesDate ? std::optional(due) : std::nullopt);
}

// The limits lie on the row values: 0 seconds still passes and -1 does not. 959 seconds are 15
// whole minutes and count as ASAP, so no date is sent, while 960 seconds are 16 and keep the date.
INSTANTIATE_TEST_SUITE_P(Table, OrderTimingSubmit,
    ::testing::Values(SubmitCase { "one_second_past", -1, true, false },
        SubmitCase { "now", 0, false, false }, SubmitCase { "ten_minutes", 600, false, false },
        SubmitCase { "fifteen_min_59_s", 959, false, false },
        SubmitCase { "sixteen_minutes", 960, false, true },
        SubmitCase { "tomorrow", 86400, false, true }),
    testing_support::rowName);

TEST(OrderTimingSubmitAsap, SendsNoDateWhateverTheHiddenTime)
{
    OrderTimingState s = openedWith(kNoon.addSecs(3600), kNoon);
    s.setWhen(OrderWhen::asap, kNoon);
    // The hidden due time has passed meanwhile: ASAP still goes through.
    const auto out = s.submit(kNoon.addSecs(7200));
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->orderDate, std::nullopt);
    // Switching back restores the kept time.
    s.setWhen(OrderWhen::anotherDay, kNoon);
    // The kept time is 13:00 on the 14th, which is today for noon, so "another day" moves it on to
    // 13:00 on the 15th.
    EXPECT_EQ(s.deliveryDate(), kNoon.addSecs(3600).addDays(1));
}

// Due at 12:30:00 and submitted at 12:30:01. The refusal leaves the choice on today, so staff can
// pick a later time from where they were.
TEST(OrderTimingSubmitAsap, TimePassedWhileOpenGivesTheError)
{
    OrderTimingState s = openedWith(kNoon.addSecs(1800), kNoon);
    const auto out = s.submit(kNoon.addSecs(1801));
    EXPECT_FALSE(out.result.has_value());
    EXPECT_EQ(s.when(), OrderWhen::today);
}

TEST(OrderTimingWhen, AnotherDayMovesTodayToTomorrowAndOffersFifteenDays)
{
    OrderTimingState s = openedWith(at(2026, 12, 14, 18, 30), kNoon);
    EXPECT_EQ(s.setWhen(OrderWhen::anotherDay, kNoon), OrderTimingState::Picker::date);
    EXPECT_EQ(s.deliveryDate(), at(2026, 12, 15, 18, 30));
    const auto range = s.dateRange(kNoon);
    // The range starts today even though the due date has just moved to tomorrow, so today can
    // still be picked.
    EXPECT_EQ(range.first, QDate(2026, 12, 14));
    EXPECT_EQ(range.initial, QDate(2026, 12, 15));
    EXPECT_EQ(range.last, QDate(2026, 12, 29));

    // A date on another day stays where it is.
    s.setWhen(OrderWhen::anotherDay, kNoon);
    EXPECT_EQ(s.deliveryDate(), at(2026, 12, 15, 18, 30));
}

TEST(OrderTimingWhen, TodayMovesAnotherDayToTodayAndAPastTimeAhead)
{
    OrderTimingState later = openedWith(at(2026, 12, 20, 18, 30, 5), kNoon);
    later.setWhen(OrderWhen::today, kNoon);
    // Moving the date to today keeps hour and minute and drops the seconds: 18:30:05 on the 20th
    // becomes 18:30:00 on the 14th.
    EXPECT_EQ(later.deliveryDate(), at(2026, 12, 14, 18, 30));

    // 09:15 today has passed at 12:00:30: a quarter of an hour from now, seconds kept.
    OrderTimingState earlier = openedWith(at(2026, 12, 20, 9, 15), kNoon);
    earlier.setWhen(OrderWhen::today, kNoon.addSecs(30));
    EXPECT_EQ(earlier.deliveryDate(), at(2026, 12, 14, 12, 15, 30));
}

TEST(OrderTimingWhen, PickedValuesReplaceOnlyTheirPart)
{
    OrderTimingState s = openedWith(at(2026, 12, 14, 18, 30, 20), kNoon);
    // The date stays and both sets of seconds go, the 33 picked and the 20 kept before.
    s.timePicked(QTime(19, 45, 33));
    EXPECT_EQ(s.deliveryDate(), at(2026, 12, 14, 19, 45));
    EXPECT_EQ(s.when(), OrderWhen::today);

    // A picked date can change the choice between today and another day, so the call needs "now":
    // the 24th gives another day, and the 14th gives today again.
    s.datePicked(QDate(2026, 12, 24), kNoon);
    EXPECT_EQ(s.deliveryDate(), at(2026, 12, 24, 19, 45));
    EXPECT_EQ(s.when(), OrderWhen::anotherDay);
    s.datePicked(QDate(2026, 12, 14), kNoon);
    EXPECT_EQ(s.when(), OrderWhen::today);
}

// The picker's starting day is held within the offered range: 1 March is beyond the 29th and
// becomes the 29th, 1 December is before today and becomes the 14th. The order's own due date is
// not touched, as the state is const.
TEST(OrderTimingWhen, DueDateBeyondThePickableDaysStartsThePickerOnTheLastDay)
{
    const OrderTimingState s = openedWith(at(2027, 3, 1, 12, 0), kNoon);
    const auto range = s.dateRange(kNoon);
    EXPECT_EQ(range.initial, range.last);
    EXPECT_EQ(range.last, QDate(2026, 12, 29));
    // A due date left in the past starts it today.
    EXPECT_EQ(
        openedWith(at(2026, 12, 1, 12, 0), kNoon).dateRange(kNoon).initial, QDate(2026, 12, 14));
}

// Runs the test body in a zone with daylight saving, then restores the machine's zone.
class InLondon : public ::testing::Test
{
private:
    // A member, so the zone is already set when the test body builds its first local time and
    // stays set until the body is done.
    ScopedTimeZone m_zone { "Europe/London" };
};

TEST_F(InLondon, DaysAreCalendarDaysAcrossClockChanges)
{
    // The clocks go forward on 29 March 2026: tomorrow at 12:30 is still 12:30.
    const QDateTime march = at(2026, 3, 28, 10, 0);
    OrderTimingState spring = openedWith(at(2026, 3, 28, 12, 30), march);
    spring.setWhen(OrderWhen::anotherDay, march);
    // Adding 24 hours instead of one calendar day would give 13:30, because the night between
    // skips an hour.
    EXPECT_EQ(spring.deliveryDate().time(), QTime(12, 30));
    EXPECT_EQ(spring.deliveryDate().date(), QDate(2026, 3, 29));

    // They go back on 25 October 2026: the fifteenth day after 20 October is still offered.
    const QDateTime october = at(2026, 10, 20, 0, 10);
    // The opening time of 00:10 makes a mistake visible: fifteen times 24 hours later, with an
    // hour gained on the way, it would be 23:10 on 3 November, one day short.
    EXPECT_EQ(openedWith(std::nullopt, october).dateRange(october).last, QDate(2026, 11, 4));
}

struct DefaultCase
{
    const char *name;
    QList<OrderSource> sources;
    std::optional<QString> expected;
};

class OrderTimingDefaultSource : public ::testing::TestWithParam<DefaultCase>
{
};

// The state is opened without a code, since a given code would be kept and no default looked for.
TEST_P(OrderTimingDefaultSource, PicksPhoneThenFlaggedThenFirst)
{
    const DefaultCase &c = GetParam();
    OrderTimingState s = openedWith(std::nullopt, kNoon);
    s.sourcesLoaded(c.sources);
    EXPECT_EQ(s.selectedSourceCode(), c.expected);
    EXPECT_FALSE(s.loadingSources());
}

// In the third row "Other" is chosen although it is displayed last: the fallback takes the first
// source in the server's order, not in the displayed one.
INSTANTIATE_TEST_SUITE_P(Table, OrderTimingDefaultSource,
    ::testing::Values(
        DefaultCase { "phone_beats_flagged", { source("web", "Web", true), source("pho", "Phone") },
            QStringLiteral("pho") },
        DefaultCase { "flagged_without_phone", { source("web", "Web"), source("ue", "Eats", true) },
            QStringLiteral("ue") },
        DefaultCase { "first_listed_by_the_server",
            { source("oth", "Other"), source("web", "Web") }, QStringLiteral("oth") },
        DefaultCase { "no_sources", {}, std::nullopt }),
    testing_support::rowName);

// Phone is in the list and would be the default, yet the order's own code wins, and its name is
// taken from the matching source.
TEST(OrderTimingSources, GivenCodeIsKeptAndNamed)
{
    OrderTimingState s = openedWith(std::nullopt, kNoon, QStringLiteral("web"));
    s.sourcesLoaded({ source("pho", "Phone"), source("web", "Website") });
    EXPECT_EQ(s.selectedSourceCode(), QStringLiteral("web"));
    const auto out = s.submit(kNoon);
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.result->orderSourceName, QStringLiteral("Website"));
}

TEST(OrderTimingSources, FailedListKeepsTheGivenCodeWithoutName)
{
    OrderTimingState s = openedWith(std::nullopt, kNoon, QStringLiteral("web"));
    s.sourcesFailed();
    EXPECT_TRUE(s.sources().isEmpty());
    EXPECT_FALSE(s.loadingSources());
    const auto out = s.submit(kNoon);
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.result->orderSourceCode, QStringLiteral("web"));
    EXPECT_EQ(out.result->orderSourceName, std::nullopt);
}

// Sources are matched by name, not by code, ignoring case and surrounding spaces. " other " and
// "OTHER" move to the end, while "Others" stays because the whole name has to match. Both groups
// keep the order they came in.
TEST(OrderTimingSources, EveryOtherGoesLastInItsOwnOrder)
{
    const QList<OrderSource> shown = OrderTimingState::inDisplayOrder(
        { source("o1", "Other"), source("pho", "Phone"), source("o2", " other "),
            source("web", "Web"), source("o3", "OTHER"), source("x", "Others") });
    QStringList codes;
    for (const OrderSource &s : shown) {
        codes << s.code;
    }
    EXPECT_EQ(codes, QStringList({ "pho", "web", "x", "o1", "o2", "o3" }));
}

// Paused delivery blocks only the switch to delivery. An order that is opened as a delivery keeps
// the option, so its current type stays selectable.
TEST(OrderTimingDelivery, PausedDeliveryStaysForADeliveryOrder)
{
    OrderTimingInputs in;
    in.deliveryAvailable = false;
    in.isCollection = false;
    EXPECT_TRUE(OrderTimingState(in, kNoon).deliveryEnabled());
    in.isCollection = true;
    EXPECT_FALSE(OrderTimingState(in, kNoon).deliveryEnabled());
}

} // namespace
