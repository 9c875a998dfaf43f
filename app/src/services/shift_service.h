#pragma once

#include "server/dto/shift.h"
#include "utils/money.h"

#include <nlohmann/json_fwd.hpp>

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class HttpService;

// Opens a shift on this terminal with the float counted into the drawer.
struct StartShiftRequest
{
    qint64 terminalId = 0;
    double openingAmount = 0;

    // The request for the registered terminal's id as the terminal record holds it (text). An
    // absent id or one that is not a whole number above zero throws ArgumentError: a shift
    // opened on a guessed terminal would put the takings on another till.
    static StartShiftRequest forTerminal(
        const std::optional<QString> &terminalId, double openingAmount);

    // {"shift": {"terminal_id", "opening_amount", "start_time": now, local, without a zone}}
    nlohmann::ordered_json toJson() const;
};

// Ends a shift with the cash counted out of the drawer.
struct EndShiftRequest
{
    double closingAmount = 0;
    // When the shift ended; none: now. A retry of an end whose answer was lost sends the time of
    // the first attempt, so that it carries the same body under the same request id.
    std::optional<QDateTime> endTime;

    // {"closing_amount", "end_time": local, without a zone}
    nlohmann::ordered_json toJson() const;
};

// Till shifts: the open one, opening, cash expenses and ending. Keeps no state.
class ShiftService
{
public:
    explicit ShiftService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~ShiftService() = default;

    // The terminal's open shift (the latest started), or none. An answer of another shape throws
    // StateError "Unexpected open-shifts response"; a shift that does not read fails the call
    // rather than being skipped, since skipping it could report no shift while one is open.
    QCoro::Task<std::optional<Shift>> fetchOpenShift();
    // Failures reach the caller unchanged; a refusal is never turned into a shift made here.
    QCoro::Task<Shift> startShift(StartShiftRequest request);
    // `requestId`, when not empty, goes out as the call's idempotency key.
    QCoro::Task<Shift> addExpense(
        QString shiftId, QString description, MinorUnits amount, QString requestId = {});
    // `requestId`, when not empty, goes out as the call's idempotency key.
    QCoro::Task<Shift> endShift(QString shiftId, EndShiftRequest request, QString requestId = {});

    // The shift without an end time that started last; none when every shift has ended. A shift
    // without a start time counts as the earliest; between equal start times the first wins.
    static std::optional<Shift> latestOpen(const QList<Shift> &shifts);

protected:
    std::shared_ptr<HttpService> m_http;
};
