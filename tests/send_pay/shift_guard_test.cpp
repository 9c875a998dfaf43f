// The open-shift check in front of Send and Pay.
#include "services/shift_status_service.h"
#include "shared/guards/shift_guard.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "row_name.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing_support::awaitTask;

// What the scripted loader does: returns a shift, returns no shift, or throws.
enum class Answer { open, none, fails };

struct GuardCase
{
    const char *name;
    bool knownOpen; // the status was already open before the check
    Answer answer; // what a load answers
    bool allowed;
    // How often the guard had to ask the loader, 0 when the status was already known.
    int loads;
    bool reported; // the unverified-shift warning went out
};

void PrintTo(const GuardCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShiftGuard : public testing::TestWithParam<GuardCase>
{
protected:
    // The loader reads `answer` when it runs, not when the service is made, so a test may set it
    // afterwards.
    std::shared_ptr<ShiftStatusService> service()
    {
        return std::make_shared<ShiftStatusService>([this]() -> QCoro::Task<std::optional<Shift>> {
            ++loads;
            if (answer == Answer::fails) {
                throw std::runtime_error("shift status unavailable");
            }
            if (answer == Answer::none) {
                co_return std::nullopt;
            }
            Shift shift;
            shift.id = QStringLiteral("s-17");
            co_return shift;
        });
    }

    Answer answer = Answer::open;
    int loads = 0;
};

// A definite "no shift" refuses the action, but a status that cannot be loaded lets it through
// with a warning, so a failed lookup does not stop sales.
TEST_P(ShiftGuard, AllowsOnlyWhatItShould)
{
    const GuardCase &c = GetParam();
    const auto shifts = service();
    // In this row the loader would answer "none", so being allowed with 0 loads shows that the
    // remembered status was used.
    if (c.knownOpen) {
        Shift shift;
        shift.id = QStringLiteral("s-1");
        shifts->markOpened(shift);
    }
    answer = c.answer;
    QObject context; // not a screen: no float dialog can open over it
    platform::RecordingCrashReportClient reports;
    // The recorder lives on this test's stack, so it is uninstalled below before it goes out of
    // scope.
    platform::CrashReportClient::install(&reports);
    // Without this, a warning from an earlier test could hold back the one that CannotBeVerified
    // expects.
    shift_guard::resetReportThrottle();
    const shift_guard::Guard guard { shifts, {}, {} };

    const bool allowed
        = awaitTask(shift_guard::requireOpenShift(guard, &context, QStringLiteral("send_order")));

    EXPECT_EQ(allowed, c.allowed);
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(reports.events().size(), c.reported ? 1 : 0);
    platform::CrashReportClient::install(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ShiftGuard,
    testing::Values(GuardCase { "KnownOpen", true, Answer::none, true, 0, false },
        GuardCase { "LoadsOpen", false, Answer::open, true, 1, false },
        GuardCase { "NoShift", false, Answer::none, false, 1, false },
        GuardCase { "CannotBeVerified", false, Answer::fails, true, 1, true }),
    testing_support::rowName);

TEST(ShiftGuardContext, AGoneContextIsRefused)
{
    const auto shifts = std::make_shared<ShiftStatusService>(
        []() -> QCoro::Task<std::optional<Shift>> { co_return std::nullopt; });
    auto context = std::make_unique<QObject>();
    const QPointer<QObject> gone(context.get());
    // Destroying the object turns the QPointer null, as when a screen closes before its check
    // begins.
    context.reset();
    EXPECT_FALSE(awaitTask(
        shift_guard::requireOpenShift({ shifts, {}, {} }, gone, QStringLiteral("pay_order"))));
}

} // namespace
