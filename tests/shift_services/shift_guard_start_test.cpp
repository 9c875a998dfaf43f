// The open-shift guard's own rules: the unverified-shift warning is sent at most once per 600 s,
// and a start that fails adopts a shift opened meanwhile.
#include "services/shift_status_service.h"
#include "shared/guards/shift_guard.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

// Puts a recording client in place of the process-wide one and lets the tests move time by hand,
// so ten minutes pass without waiting.
class ShiftGuardRules : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::CrashReportClient::install(&reports);
        // The throttle outlives a single test, so a warning sent by an earlier one could otherwise
        // silence the first warning here.
        shift_guard::resetReportThrottle();
    }
    // The installed pointer is global while the recorder is a member, so it has to be withdrawn
    // before the fixture is destroyed.
    void TearDown() override { platform::CrashReportClient::install(nullptr); }

    testing_support::ManualClock clock;
    platform::RecordingCrashReportClient reports;
};

TEST_F(ShiftGuardRules, TheUnverifiedWarningGoesOutOncePerTenMinutes)
{
    shift_guard::reportUnverified(QStringLiteral("send_order"));
    clock.advance(5min);
    shift_guard::reportUnverified(QStringLiteral("pay_order"));
    clock.advance(4min + 59s);
    shift_guard::reportUnverified(QStringLiteral("pay_order"));
    // Calls at 0, 300 and 599 s give one event. The window is shared by the actions: "pay_order"
    // does not get one of its own.
    ASSERT_EQ(reports.events().size(), 1);
    EXPECT_EQ(reports.events()[0].message, shift_guard::kUnverifiedMessage);
    EXPECT_EQ(reports.events()[0].level, platform::ReportLevel::Warning);
    EXPECT_EQ(
        reports.events()[0].tags.value(shift_guard::kActionTag), QStringLiteral("send_order"));

    clock.advance(1s); // 600 s after the one sent
    // The window runs from the warning that was sent. Had the suppressed calls restarted it, this
    // one, a second after the last of them, would be dropped too.
    shift_guard::reportUnverified(QStringLiteral("collect_driver_cash"));
    ASSERT_EQ(reports.events().size(), 2);
    EXPECT_EQ(reports.events()[1].tags.value(shift_guard::kActionTag),
        QStringLiteral("collect_driver_cash"));
}

TEST_F(ShiftGuardRules, AFailedStartAdoptsAShiftOpenedMeanwhile)
{
    const auto status
        = std::make_shared<ShiftStatusService>([]() -> QCoro::Task<std::optional<Shift>> {
              Shift open;
              open.id = QStringLiteral("s-9");
              co_return open;
          });
    // No terminal is registered, so this attempt is refused before any request.
    const shift_guard::Guard guard { status, {}, {} };
    // The start fails, the status service is then asked and finds s-9, and the caller receives
    // that shift instead of an error.
    const std::optional<Shift> shift = awaitTask(shift_guard::startShift(guard, 5000));
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(shift->id, QStringLiteral("s-9"));
    EXPECT_EQ(status->availability(), ShiftAvailability::open);
}

TEST_F(ShiftGuardRules, AFailedStartWithNoShiftOpenAnswersNone)
{
    const auto status = std::make_shared<ShiftStatusService>(
        []() -> QCoro::Task<std::optional<Shift>> { co_return std::nullopt; });
    // The same refused start, but now the lookup finds nothing to adopt.
    const shift_guard::Guard guard { status, {}, {} };
    EXPECT_FALSE(awaitTask(shift_guard::startShift(guard, 5000)).has_value());
    EXPECT_TRUE(reports.events().isEmpty()) << "a refused start is shown, not reported";
}

} // namespace
