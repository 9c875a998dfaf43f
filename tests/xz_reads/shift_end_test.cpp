// The end of a shift whose outcome is unknown: a lost answer or a server failure may have ended
// it, so the shift's status decides; so it does after a 422 ("already closed"). Any other refusal
// ended nothing.
#include "pages/shifts/model/xz_reads_content_state.h"
#include "services/shift_service.h"
#include "services/shift_status_service.h"

#include "http_fixture.h"
#include "row_name.h"

#include <QSignalSpy>

#include <functional>
#include <ostream>

namespace {

using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::FakeResponse;

const QString kEnd = QStringLiteral("/api/v3/shifts/42");
const QString kShifts = QStringLiteral("/api/v3/shifts");
const QByteArray kNoShift = R"({"success": true, "shifts": []})";
const QByteArray kStillOpen = R"({"success": true, "shifts": [{"id": "42", "terminal_id": 12,
    "opening_amount": 100.0, "start_time": "2026-01-05T09:07:00Z"}]})";

struct EndRow
{
    const char *name;
    std::function<FakeResponse()> answer; // to the end
    bool endedOnServer; // the status read after it shows no open shift
    bool statusRead; // the end may have been made: the shift's status is read
    bool ended; // the till counts the shift as ended
};

void PrintTo(const EndRow &row, std::ostream *os)
{
    *os << row.name;
}

FakeResponse failedEnd(int status)
{
    return FakeResponse::json(R"({"success": false, "messages": "Gateway"})", status);
}

// The reads screen of open shift 42 against the fake back office.
class ShiftEnd : public HttpFixture, public testing::WithParamInterface<EndRow>
{
protected:
    std::unique_ptr<XZReadsContentState> readsOfShift42()
    {
        Shift shift;
        shift.id = QStringLiteral("42");
        shift.openingAmount = 100.0;
        ShiftScreenServices services;
        services.status = status;
        services.shifts = [this] { return shifts; };
        return std::make_unique<XZReadsContentState>(shift, services);
    }

    std::shared_ptr<ShiftService> shifts = std::make_shared<ShiftService>(sharedHttp());
    std::shared_ptr<ShiftStatusService> status = std::make_shared<ShiftStatusService>(
        ShiftStatusService::openShiftLoader([this] { return shifts; }));
};

TEST_P(ShiftEnd, CountsAsMadeOnlyWhenItMayHaveBeenAndTheShiftIsClosed)
{
    const EndRow &row = GetParam();
    server.on("PATCH", kEnd, row.answer());
    server.on("GET", kShifts, FakeResponse::json(row.endedOnServer ? kNoShift : kStillOpen));
    const std::unique_ptr<XZReadsContentState> reads = readsOfShift42();
    QSignalSpy ended(reads.get(), &XZReadsContentState::shiftEnded);
    QSignalSpy errors(reads.get(), &XZReadsContentState::errorDialog);

    const bool result = awaitTask(reads->handleEndShift(17000));

    EXPECT_EQ(result, row.ended);
    EXPECT_EQ(ended.count(), row.ended ? 1 : 0);
    EXPECT_EQ(errors.count(), row.ended ? 0 : 1);
    EXPECT_EQ(server.requestsTo("PATCH", kEnd).size(), 1);
    EXPECT_EQ(!server.requestsTo("GET", kShifts).isEmpty(), row.statusRead);
    // An ended shift's status is read once more; that read ends before the screen goes.
    EXPECT_TRUE(testing_support::waitUntil([&] { return client->inFlightCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Table, ShiftEnd,
    testing::Values(
        EndRow { "answerLost", [] { return FakeResponse::cutOff(); }, true, true, true },
        EndRow { "serverError", [] { return failedEnd(500); }, true, true, true },
        EndRow { "badGateway", [] { return failedEnd(502); }, true, true, true },
        EndRow { "gatewayTimeout", [] { return failedEnd(504); }, true, true, true },
        EndRow {
            "serverErrorWithTheShiftStillOpen", [] { return failedEnd(500); }, false, true, false },
        // A refusal (422, such as "already closed") ended nothing here, but the shift may have
        // been closed by an earlier end of this till or elsewhere: the status tells.
        EndRow { "refusedWhileClosedElsewhere", [] { return failedEnd(422); }, true, true, true },
        EndRow { "refusedWhileStillOpen", [] { return failedEnd(422); }, false, true, false },
        EndRow { "forbidden", [] { return failedEnd(403); }, true, false, false }),
    testing_support::rowName);

} // namespace
