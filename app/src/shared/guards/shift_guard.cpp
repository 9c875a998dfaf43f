/*
 * Decides whether a trading action may go ahead and, when no shift is open, lets staff start one.
 * requireOpenShift() accepts a known open shift at once; otherwise it refreshes the status and
 * then allows the action, allows and reports it, or opens the float dialog, whose confirm callback
 * runs startShift(). A started shift is marked in the same status service that the check reads.
 * The time of the last report is shared by the whole process. The coroutines take their arguments
 * by value, because the caller's objects may be gone after a wait.
 */
#include "shared/guards/shift_guard.h"

#include "config/app_config.h"
#include "config/config_errors.h"
#include "server/dto/terminal_details.h"
#include "services/shift_service.h"
#include "services/shift_status_service.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/opening_drawer_dialog.h"
#include "utils/clock.h"
#include "utils/logging.h"

#include "platform/crash_report.h"

#include <QWidget>

namespace shift_guard {

namespace {

std::optional<QDateTime> &lastReport()
{
    static std::optional<QDateTime> time;
    return time;
}

QString currencySymbol(const Guard &guard)
{
    return money::symbolOr(guard.config ? guard.config->currencySymbol() : std::nullopt);
}

} // namespace

void reportUnverified(const QString &action)
{
    const QDateTime now = Clock::instance().now();
    std::optional<QDateTime> &last = lastReport();
    // The interval runs from the last call that passed this check, since dropped calls leave the
    // time alone: after one at 0 s, a call at 599 s is dropped and one at 600 s goes out.
    if (last && last->secsTo(now) < kReportInterval.count()) {
        return;
    }
    last = now;
    platform::ReportScope scope;
    scope.tags.insert(kActionTag, action);
    // A failure to report must not reach the trading action that called.
    try {
        platform::CrashReportClient::instance().captureMessage(
            kUnverifiedMessage, platform::ReportLevel::Warning, std::move(scope));
    } catch (...) { }
}

void resetReportThrottle()
{
    lastReport().reset();
}

QCoro::Task<bool> requireOpenShift(Guard guard, QPointer<QObject> context, QString action)
{
    if (!context) {
        co_return false;
    }
    if (!guard.shifts) {
        reportUnverified(action);
        co_return true;
    }
    if (guard.shifts->availability() == ShiftAvailability::open) {
        co_return true;
    }
    const ShiftStatus status = co_await guard.shifts->refresh();
    // The context may have gone during the refresh; the action is then refused even if a shift is
    // open.
    if (!context) {
        co_return false;
    }
    switch (status.availability) {
    case ShiftAvailability::open:
        co_return true;
    case ShiftAvailability::unknown:
        // A failed load must not stop the till; the back office still refuses what it must.
        reportUnverified(action);
        co_return true;
    case ShiftAvailability::none:
        break;
    }
    const std::optional<Shift> started
        = co_await showStartShiftDialog(std::move(guard), context, true, kTradingSubtitle);
    // The context is tested again because it can go while the dialog is awaited; the caller then
    // gets false although the shift was started.
    co_return started.has_value() && context;
}

QCoro::Task<std::optional<Shift>> showStartShiftDialog(
    Guard guard, QPointer<QObject> context, bool dismissible, std::optional<QString> subtitle)
{
    // A context that is gone and one that is not a widget end the same way: no dialog and no
    // shift.
    auto *widget = qobject_cast<QWidget *>(context.data());
    if (!widget) {
        co_return std::nullopt;
    }
    OpeningDrawerDialog::Inputs inputs;
    inputs.dismissible = dismissible;
    inputs.subtitle = std::move(subtitle);
    inputs.symbol = currencySymbol(guard);
    // Captures copies and passes them by value, so the running startShift() owns what it uses
    // after the callback returns.
    inputs.onConfirm = [guard, context](MinorUnits openingFloat) {
        return startShift(guard, openingFloat, context);
    };
    QCoro::Task<std::optional<Shift>> dialog = OpeningDrawerDialog::show(widget, std::move(inputs));
    co_return co_await std::move(dialog);
}

QCoro::Task<std::optional<Shift>> startShift(
    Guard guard, MinorUnits openingFloat, QPointer<QObject> context)
{
    // co_await is not allowed inside a catch handler, so the exception is kept here and the
    // refresh happens after the block.
    std::exception_ptr failure;
    try {
        if (!guard.service || !guard.config) {
            throw StateError("Shifts cannot be started on this terminal.");
        }
        const auto &terminal = guard.config->terminalDetails();
        // A shift opened on a guessed terminal would put the takings on another till: a missing
        // or non-numeric terminal id is refused rather than taken as 1.
        StartShiftRequest request = StartShiftRequest::forTerminal(
            terminal ? terminal->id : std::nullopt, money::toWire(openingFloat));
        // Held in a local so that the service stays alive across the wait below.
        const std::shared_ptr<ShiftService> service = guard.service();
        const Shift shift = co_await service->startShift(std::move(request));
        if (guard.shifts) {
            guard.shifts->markOpened(shift);
        }
        // The shift stands even when the context is gone; only the toast is left out.
        if (auto *widget = qobject_cast<QWidget *>(context.data())) {
            PosToast::success(widget,
                QStringLiteral("Shift started with %1 float")
                    .arg(money::format(currencySymbol(guard), openingFloat)));
        }
        co_return shift;
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard.shifts) {
        // Another terminal, or an earlier attempt whose answer was lost, may have opened it.
        const ShiftStatus status = co_await guard.shifts->refresh();
        if (status.availability == ShiftAvailability::open && status.shift) {
            co_return status.shift;
        }
    }
    utils::logError(failure, utils::LogErrorOptions().withoutReport());
    co_return std::nullopt;
}

} // namespace shift_guard
