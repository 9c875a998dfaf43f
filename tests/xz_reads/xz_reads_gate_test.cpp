/*
 * Checks how XzReadsGate turns taps into a refresh, a manager check where one is needed, and then
 * either the reads or an error. A Recorder supplies the gate's callbacks, counts the calls and
 * hands back the answers a test has set. Both tests tap, wait for the checked signal and then
 * compare the counts.
 */
#include "shared/header/xz_reads_gate.h"

#include "row_name.h"

#include "await.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Records what the gate asked for; the refresh answers the status the test sets.
struct Recorder
{
    ShiftStatus status = ShiftStatus::noneStatus();
    bool approve = true;
    int refreshes = 0;
    int managerAsks = 0;
    std::vector<std::optional<Shift>> shown;
    QStringList errors;

    // The callbacks capture this, so the recorder has to outlive the gate; both tests declare it
    // first, which destroys it last.
    XzReadsGate::Actions actions()
    {
        XzReadsGate::Actions a;
        a.refresh = [this]() -> QCoro::Task<ShiftStatus> {
            ++refreshes;
            co_return status;
        };
        a.managerApproves = [this]() -> QCoro::Task<bool> {
            ++managerAsks;
            co_return approve;
        };
        a.showReads = [this](std::optional<Shift> shift) { shown.push_back(std::move(shift)); };
        a.showError = [this](QString text) { errors << text; };
        return a;
    }
};

TEST(XzReadsGate, ThreeQuickTapsMakeOneCheck)
{
    Recorder r;
    XzReadsGate gate(r.actions(), 1ms);
    QSignalSpy checked(&gate, &XzReadsGate::checked);
    gate.tap();
    gate.tap();
    gate.tap();
    ASSERT_TRUE(testing_support::waitForSignal(checked, 2000ms));
    EXPECT_EQ(r.refreshes, 1);
}

struct OutcomeCase
{
    const char *name;
    ShiftStatus status;
    bool approve;
    int managerAsks;
    int shown;
    int errors;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of its raw bytes.
void PrintTo(const OutcomeCase &c, std::ostream *os)
{
    *os << c.name;
}

class XzReadsOutcome : public ::testing::TestWithParam<OutcomeCase>
{
};

TEST_P(XzReadsOutcome, FollowsTheShiftState)
{
    Recorder r;
    r.status = GetParam().status;
    r.approve = GetParam().approve;
    XzReadsGate gate(r.actions(), 1ms);
    QSignalSpy checked(&gate, &XzReadsGate::checked);
    gate.tap();
    ASSERT_TRUE(testing_support::waitForSignal(checked, 2000ms));
    EXPECT_EQ(r.managerAsks, GetParam().managerAsks);
    EXPECT_EQ(int(r.shown.size()), GetParam().shown);
    EXPECT_EQ(r.errors.size(), GetParam().errors);
    if (!r.errors.isEmpty()) {
        EXPECT_EQ(r.errors.front(), XzReadsGate::kUnreadable);
    }
    // The table's count cannot tell an absent shift from an empty one, so the value passed is
    // checked too.
    if (!r.shown.empty() && GetParam().status.availability == ShiftAvailability::none) {
        EXPECT_FALSE(r.shown.front().has_value()) << "no shift passed";
    }
    EXPECT_FALSE(gate.busy());
}

Shift openShift()
{
    Shift s;
    s.id = QStringLiteral("s1");
    return s;
}

// The numbers are manager asks, reads shown and errors: a refused open shift is 1, 0, 0, so
// refusal is silent.
INSTANTIATE_TEST_SUITE_P(Table, XzReadsOutcome,
    ::testing::Values(OutcomeCase { "no shift opens without a manager", ShiftStatus::noneStatus(),
                          true, 0, 1, 0 },
        OutcomeCase {
            "open shift with approval", ShiftStatus::openStatus(openShift()), true, 1, 1, 0 },
        OutcomeCase { "open shift refused", ShiftStatus::openStatus(openShift()), false, 1, 0, 0 },
        OutcomeCase { "unreadable state", ShiftStatus::unknownStatus(), true, 0, 0, 1 }),
    testing_support::rowName);

} // namespace
