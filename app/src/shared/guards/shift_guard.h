#pragma once

#include "server/dto/shift.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class ShiftService;
class ShiftStatusService;

// The open-shift check in front of trading actions (send, pay, collecting a driver's cash), and
// starting a shift with the float counted into the drawer.
namespace shift_guard {

// The float dialog's subtitle when a trading action asked for the shift.
inline const QString kTradingSubtitle
    = QStringLiteral("Open a shift to start trading. Count the float in the drawer first.");
// The warning sent when an action goes ahead without a verified shift.
inline const QString kUnverifiedMessage
    = QStringLiteral("[Shift] trading allowed without a verified open shift");
inline const QString kActionTag = QStringLiteral("shift_guard.action");
// At most one unverified-shift report in this long.
inline constexpr std::chrono::seconds kReportInterval { 600 };

struct Guard
{
    std::shared_ptr<ShiftStatusService> shifts; // none: the status cannot be verified
    std::function<std::shared_ptr<ShiftService>()> service; // starts shifts; none: cannot
    std::shared_ptr<AppConfig> config; // the registered terminal and the currency symbol
};

// True at once while a shift is known to be open; otherwise the status is loaded again: open
// gives true; a status that cannot be verified gives true (the back office still refuses what it
// must) and is reported; no shift offers the float dialog over the context and answers whether a
// shift was started. False whenever the context is gone by the time the answer comes. `action`
// names the caller in the report ("send_order", "pay_order", "collect_driver_cash").
QCoro::Task<bool> requireOpenShift(Guard guard, QPointer<QObject> context, QString action);

// The float dialog over the context's window (a tap outside does not close it); Cancel and the
// close control only when dismissible, and after a start that failed. The started shift, or none.
QCoro::Task<std::optional<Shift>> showStartShiftDialog(Guard guard, QPointer<QObject> context,
    bool dismissible = true, std::optional<QString> subtitle = std::nullopt);

// Opens a shift on the registered terminal with the float: POST "shifts", the status marked open
// at once and "Shift started with £50.00 float" (the configured symbol) shown over the context.
// On failure the status is loaded again and a shift found open (opened meanwhile) is answered;
// otherwise the failure is shown (not reported) and none answered. Never throws.
QCoro::Task<std::optional<Shift>> startShift(
    Guard guard, MinorUnits openingFloat, QPointer<QObject> context = {});

// Sends kUnverifiedMessage at warning level with the tag kActionTag = action, whatever the
// terminal's logging switch says, unless one was sent less than kReportInterval ago (the
// terminal's clock). Only sent reports move the time.
void reportUnverified(const QString &action);
// Forgets the last report time, as a fresh process would.
void resetReportThrottle();

} // namespace shift_guard
