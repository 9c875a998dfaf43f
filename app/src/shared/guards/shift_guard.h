#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ShiftStatusService;

// The open-shift check in front of trading actions (send, pay).
namespace shift_guard {

// What staff are told when an action needs a shift and none is open. Starting a shift (counting
// the opening float) is not offered on this terminal yet, so the guard says so and refuses.
inline const QString kNoShiftMessage = QStringLiteral(
    "No shift is open. Open a shift to start trading · starting a shift is not available on this "
    "terminal yet");

struct Guard
{
    std::shared_ptr<ShiftStatusService> shifts; // none: the status cannot be verified
    std::function<void(const QString &)> tell; // shows the refusal to staff
};

// True at once while a shift is known to be open; otherwise the status is loaded again: open
// gives true, a status that cannot be verified gives true (and is noted in the log, as the back
// office decides in the end), no shift tells staff and gives false. False whenever the context
// is gone by the time the answer comes. `action` names the caller in the log ("send_order").
QCoro::Task<bool> requireOpenShift(Guard guard, QPointer<QObject> context, QString action);

} // namespace shift_guard
