/*
 * Runs the actions of the open shift's screen: opening the drawer, printing X and Z reads, adding
 * expenses and ending the shift. Reads go through readShift, which replaces the shown shift with
 * the server's or reports it as gone or unread. An expense or an end is noted in the outcome store
 * under a request id before it is sent, and a note left standing by a lost answer makes the next
 * attempt look at the server first. m_endingShift and m_ended keep status signals from announcing
 * as gone a shift that this screen is ending or has finished with. The object can be destroyed
 * during a co_await, which is why QPointer checks follow the waits.
 */
#include "pages/shifts/model/xz_reads_content_state.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "peripheral/escpos/shift_read_printing.h"
#include "peripheral/printer_service.h"
#include "server/app_http_exception.h"
#include "server/error_texts.h"
#include "services/shift_figures.h"
#include "services/shift_service.h"
#include "services/shift_status_service.h"
#include "services/unknown_outcome_store.h"
#include "utils/clock.h"

#include <QPointer>

#include <stdexcept>

namespace {

// How many of the shift's expenses are of this description and amount.
qsizetype matchingExpenses(const Shift &shift, const QString &description, MinorUnits amount)
{
    // Counts instead of answering yes or no, because a shift may rightly hold the same expense
    // twice: a booking shows as the count rising, say from 1 to 2. An expense amount that gives an
    // empty optional equals no amount and is not counted.
    qsizetype count = 0;
    for (const ShiftExpense &expense : shift.expenses.value_or(QList<ShiftExpense>())) {
        if (expense.description.trimmed() == description.trimmed()
            && money::fromDecimal(expense.amount) == amount) {
            ++count;
        }
    }
    return count;
}

std::runtime_error staffError(const QString &text)
{
    // Packs a message for staff into an exception, as UTF-8, for the actions that report to their
    // caller by throwing: addExpense and printZRead.
    return std::runtime_error(text.toStdString());
}

} // namespace

// A read of the screen's shift: as the server has it, or no longer open, or not read.
struct XZReadsContentState::ShiftRead
{
    // Set only for the shift that was asked about; a different open shift is reported as gone
    // instead.
    std::optional<Shift> shift;
    bool gone = false; // the server shows no open shift, or another one
    QString failure; // why it could not be read; null when it was
};

XZReadsContentState::XZReadsContentState(Shift shift, ShiftScreenServices services, QObject *parent)
    : QObject(parent)
    , m_shift(std::move(shift))
    , m_services(std::move(services))
{
    // The status service is optional. Without it no outside close is followed, and readStatus asks
    // the shift service directly.
    if (m_services.status) {
        connect(m_services.status.get(), &ShiftStatusService::statusChanged, this,
            &XZReadsContentState::followStatus);
    }
}

QString XZReadsContentState::currencySymbol() const
{
    return money::symbolOr(m_services.config ? m_services.config->currencySymbol() : std::nullopt);
}

PosShiftSummary XZReadsContentState::summary() const
{
    return PosShiftSummary::of(currentShift(), Clock::instance().now(), currencySymbol());
}

QCoro::Task<void> XZReadsContentState::openDrawer()
{
    // A second tap while the pulse is still under way is dropped, so one request gives one pulse.
    if (m_openingDrawer) {
        co_return;
    }
    const QPointer<XZReadsContentState> self(this);
    m_openingDrawer = true;
    emit changed();
    // Stays null on success, which is what the test after the wait relies on.
    QString failure;
    try {
        CashDrawerPulse drawer(m_services.config, m_services.printers(), m_services.drawer);
        co_await drawer.pulse();
    } catch (const CashDrawerError &e) {
        failure = e.message();
    } catch (...) {
        failure = humanizeError(std::current_exception());
    }
    // The screen may have closed during the wait. The pointer lives in the coroutine's frame, so
    // it can still be asked when the members can't.
    if (!self) {
        co_return;
    }
    m_openingDrawer = false;
    emit changed();
    if (!failure.isNull()) {
        emit toast(false, kDrawerFailed + failure);
    }
}

QCoro::Task<void> XZReadsContentState::printXRead()
{
    if (m_printing) {
        co_return;
    }
    const QPointer<XZReadsContentState> self(this);
    m_printing = true;
    emit changed();
    // Read anew so that the paper carries the server's figures and not an older copy held by the
    // screen.
    const ShiftRead read = co_await readShift();
    if (!self) {
        co_return;
    }
    if (!read.shift) {
        m_printing = false;
        emit changed();
        if (read.gone) {
            emit toast(false,
                kPrintFailed
                    + QStringLiteral("shift #%1 is no longer open, so no X read was printed.")
                          .arg(currentShift().id));
            shiftNoLongerOpen();
        } else {
            emit toast(false,
                kPrintFailed
                    + QStringLiteral("the shift could not be read (%1), so nothing was printed. "
                                     "Try again.")
                          .arg(read.failure));
        }
        co_return;
    }
    // The fresh shift may also show an expense whose answer was lost, so each successful read made
    // for printing or counting is used to settle it.
    tellLostExpenseRecorded(*read.shift);
    const shift_read_printing::Outcome outcome = co_await shift_read_printing::printXRead(
        m_services.printers(), m_services.config, *read.shift);
    if (!self) {
        co_return;
    }
    m_printing = false;
    emit changed();
    emit toast(
        outcome.dispatched, outcome.dispatched ? kXReadPrinted : kPrintFailed + outcome.notice);
}

QString XZReadsContentState::moneyText(MinorUnits amount) const
{
    return money::format(currencySymbol(), amount);
}

// For an expense the tender field holds its description, as addExpense fills it.
QString XZReadsContentState::attemptText(const UnknownOutcome &expense) const
{
    return QStringLiteral("%1 %2").arg(expense.tender, moneyText(expense.amount));
}

std::shared_ptr<UnknownOutcomeStore> XZReadsContentState::outcomes()
{
    // Created on first use and then kept, so later calls find the notes of earlier ones even with
    // the MemoryPreferencesStore. That fallback also means callers get a store when there is no
    // config or it has no preferences.
    if (!m_outcomes) {
        std::shared_ptr<PreferencesStore> preferences
            = m_services.config ? m_services.config->preferences() : nullptr;
        if (!preferences) {
            preferences = std::make_shared<MemoryPreferencesStore>();
        }
        m_outcomes = std::make_shared<UnknownOutcomeStore>(std::move(preferences));
    }
    return m_outcomes;
}

QCoro::Task<XZReadsContentState::ShiftRead> XZReadsContentState::readShift()
{
    const QPointer<XZReadsContentState> self(this);
    // The id is taken before the wait, since the object may be gone when the answer is compared
    // with it.
    const QString shiftId = currentShift().id;
    const std::shared_ptr<ShiftService> service = m_services.shifts();
    ShiftRead read;
    std::exception_ptr failure;
    try {
        read.shift = co_await service->fetchOpenShift();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        read.shift.reset();
        read.failure = humanizeError(failure);
        co_return read;
    }
    // With #12 on the screen, both "no open shift" and "#13 is open" mean that #12 has ended.
    // Clearing the shift keeps callers from using the figures of another one.
    if (!read.shift || read.shift->id != shiftId) {
        read.shift.reset();
        read.gone = true;
        co_return read;
    }
    // Only the display needs the object; the result is returned even when the screen has closed.
    if (self) {
        showShift(*read.shift);
    }
    co_return read;
}

void XZReadsContentState::showShift(const Shift &fresh)
{
    // Also records that the server's shift has been read, which addExpense tests before it counts
    // matching expenses.
    m_updatedShift = fresh;
    emit changed();
}

// Compares the count of matching expenses now with the one noted before sending. A note with 1
// before is settled once the shift shows 2; while it still shows 1, the note stands and nothing is
// returned.
std::optional<UnknownOutcome> XZReadsContentState::settleLostExpense(const Shift &fresh)
{
    const std::shared_ptr<UnknownOutcomeStore> store = outcomes();
    const std::optional<UnknownOutcome> standing = store->find(UnknownOutcome::kExpense, fresh.id);
    // Only an expense of its description and amount that was not on the shift before it went
    // tells that it was booked; the shift's total says nothing of which expense moved it.
    if (!standing
        || matchingExpenses(fresh, standing->tender, standing->amount) <= standing->before) {
        return std::nullopt;
    }
    store->settle(UnknownOutcome::kExpense, fresh.id);
    // The warning belonged to the note just settled; a later lost expense has to warn again.
    m_warnedExpense.clear();
    return standing;
}

void XZReadsContentState::tellLostExpenseRecorded(const Shift &fresh)
{
    if (const std::optional<UnknownOutcome> recorded = settleLostExpense(fresh)) {
        emit toast(true, attemptText(*recorded) + QStringLiteral(" was recorded"));
    }
}

void XZReadsContentState::expenseAdded(
    const Shift &answer, MinorUnits amount, const QString &description)
{
    showShift(answer);
    emit toast(true, QStringLiteral("Expense added: %1 - %2").arg(moneyText(amount), description));
}

// Works in three stages: clear up an earlier lost expense, note this one, send it. It throws when
// the expense was refused, was held back or is in doubt, and returns normally once it is on the
// shift or the screen has closed.
QCoro::Task<void> XZReadsContentState::addExpense(MinorUnits amount, QString description)
{
    const QPointer<XZReadsContentState> self(this);
    const std::shared_ptr<ShiftService> service = m_services.shifts();
    const std::shared_ptr<UnknownOutcomeStore> store = outcomes();
    const QString shiftId = currentShift().id;
    UnknownOutcome call;
    call.kind = UnknownOutcome::kExpense;
    call.subjectId = shiftId;
    call.tender = description;
    call.amount = amount;
    std::optional<UnknownOutcome> standing = store->find(UnknownOutcome::kExpense, shiftId);
    // A lost expense is looked for on the shift; and the shift as the server has it is what a
    // later look compares with, so a screen that has not read it yet reads it first.
    if (standing || !m_updatedShift) {
        const ShiftRead read = co_await readShift();
        if (!self) {
            co_return;
        }
        if (!read.failure.isNull()) {
            throw staffError(standing
                    ? QStringLiteral("the shift could not be read to look for %1, whose answer was "
                                     "lost (%2). Nothing was sent; try again.")
                          .arg(attemptText(*standing), read.failure)
                    : QStringLiteral("the shift could not be read (%1). Nothing was sent; try "
                                     "again.")
                          .arg(read.failure));
        }
        if (standing && read.shift) {
            if (settleLostExpense(*read.shift)) {
                if (standing->sameAttempt(call)) {
                    // Staff added it again: it is this one, already on the shift.
                    expenseAdded(*read.shift, amount, description);
                    co_return;
                }
                emit toast(true, attemptText(*standing) + QStringLiteral(" was recorded"));
                // The earlier expense is settled and differs from this one, so this one goes out
                // as a new call and not as a retry.
                standing.reset();
            } else if (m_warnedExpense != standing->requestId) {
                // Remembered before throwing, because this is what lets the second tap through:
                // the first tap stops with a warning, and the next finds the same request id here
                // and goes on to send.
                m_warnedExpense = standing->requestId;
                if (standing->sameAttempt(call)) {
                    throw staffError(
                        QStringLiteral("an expense of %1 may already have been recorded: check "
                                       "the shift's expenses. Tap Add again to record it anyway.")
                            .arg(moneyText(standing->amount)));
                }
                throw staffError(QStringLiteral("%1, whose answer was lost, is not on the shift "
                                                "yet and may still be recorded: check the "
                                                "shift's expenses. Tap Add again to add %2.")
                                     .arg(attemptText(*standing), attemptText(call)));
            }
        }
    }
    // Kept before it goes: a lost answer stands for the shift until a read settles it, and a
    // retry of the same expense goes out with the same body under the same request id.
    const bool retry = standing && standing->sameAttempt(call);
    // A retry may turn out to be booked by either sending, so it keeps the count from before the
    // first. A new expense counts on the shift as it was last read.
    call.before = retry ? standing->before
                        : MinorUnits(matchingExpenses(currentShift(), description, amount));
    if (retry) {
        call.at = standing->at;
    }
    call.requestId = store->requestIdFor(call);
    // A note that can't be kept doesn't hold the expense back; it is still sent after the warning.
    if (!store->keep(call)) {
        emit toast(false,
            QStringLiteral("This till could not note %1 before sending it: if its answer is lost "
                           "and the till restarts, check the shift's expenses before adding it "
                           "again.")
                .arg(attemptText(call)));
    }
    std::exception_ptr failure;
    Shift answer;
    try {
        answer = co_await service->addExpense(shiftId, description, amount, call.requestId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Throwing here, ahead of settle, leaves the note standing for the next addExpense to find.
    if (callOutcome(failure) == CallOutcome::unknown) {
        throw staffError(QStringLiteral("status unknown \u2014 %1 may have been recorded, but no "
                                        "clear answer came back. Check the shift's expenses "
                                        "before adding it again.")
                             .arg(attemptText(call)));
    }
    // A clear answer, booked or refused, ends the doubt. This comes before the check on self so
    // that the note is also removed when the screen closed during the call.
    store->settle(call.kind, shiftId);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!self) {
        co_return;
    }
    expenseAdded(answer, amount, description);
}

// An empty result means the count can't go ahead. The dialog or signal that tells why is raised
// here and not left to the caller.
QCoro::Task<std::optional<Shift>> XZReadsContentState::readShiftForEnd()
{
    const QPointer<XZReadsContentState> self(this);
    const ShiftRead read = co_await readShift();
    if (!self) {
        co_return std::nullopt;
    }
    if (read.shift) {
        tellLostExpenseRecorded(*read.shift);
        co_return read.shift;
    }
    if (read.gone) {
        shiftNoLongerOpen();
    } else {
        emit errorDialog(QStringLiteral("The shift could not be read (%1), so it cannot be counted "
                                        "against its figures now. Check the connection and try "
                                        "again.")
                             .arg(read.failure));
    }
    co_return std::nullopt;
}

QCoro::Task<shift_read_printing::Outcome> XZReadsContentState::printZRead(
    Shift counted, MinorUnits actualCash)
{
    const QPointer<XZReadsContentState> self(this);
    // Held as locals because the print goes ahead even when the screen closes during the read.
    const std::shared_ptr<PrinterService> printers = m_services.printers();
    const std::shared_ptr<AppConfig> config = m_services.config;
    const ShiftRead read = co_await readShift();
    if (!read.failure.isNull()) {
        throw staffError(QStringLiteral("the shift could not be read to print its Z read (%1). "
                                        "Nothing was ended; try again.")
                             .arg(read.failure));
    }
    if (self && read.shift) {
        tellLostExpenseRecorded(*read.shift);
    }
    // No longer open (an earlier end of this till, whose answer was lost, may have closed it):
    // the figures the count was made against are the last the server gave.
    const Shift printed = read.shift ? *read.shift : counted;
    co_return co_await shift_read_printing::printZRead(printers, config, printed, actualCash);
}

QCoro::Task<ShiftStatus> XZReadsContentState::readStatus()
{
    // Without the status service, a failed read becomes unknown and not "none", so a broken
    // connection isn't mistaken for a closed shift.
    if (m_services.status) {
        co_return co_await m_services.status->refresh();
    }
    const std::shared_ptr<ShiftService> service = m_services.shifts();
    std::optional<Shift> open;
    try {
        open = co_await service->fetchOpenShift();
    } catch (...) {
        co_return ShiftStatus::unknownStatus();
    }
    co_return open ? ShiftStatus::openStatus(std::move(*open)) : ShiftStatus::noneStatus();
}

bool XZReadsContentState::closedOnServer(const ShiftStatus &status) const
{
    // Unknown gives false, so only a clear answer counts as closed. With #12 on the screen, an
    // open #13 means closed, while an open status that carries no shift does not.
    return status.availability == ShiftAvailability::none
        || (status.availability == ShiftAvailability::open && status.shift
            && status.shift->id != currentShift().id);
}

void XZReadsContentState::followStatus(const ShiftStatus &status)
{
    // While handleEndShift runs it judges the status itself, and its own refresh can raise this
    // signal midway. Without the flag, the screen would then report as gone the shift it is just
    // closing.
    if (!m_ended && !m_endingShift && closedOnServer(status)) {
        shiftNoLongerOpen();
    }
}

void XZReadsContentState::shiftNoLongerOpen()
{
    // Reads, prints and status signals can all lead here; the first one wins, so the end is
    // announced once.
    if (m_ended) {
        return;
    }
    const std::shared_ptr<UnknownOutcomeStore> store = outcomes();
    const QString shiftId = currentShift().id;
    if (store->find(kShiftEndOutcome, shiftId)) {
        // This till's end, whose answer was lost, closed it.
        store->settle(kShiftEndOutcome, shiftId);
        finishEnd();
        return;
    }
    // Set before the signal, so that a slot which brings about another status change finds the
    // shift already dealt with.
    m_ended = true;
    emit shiftGone(QStringLiteral("Shift #%1 is no longer open on the back office.").arg(shiftId));
}

void XZReadsContentState::finishEnd()
{
    m_ended = true;
    // Set here as well because shiftNoLongerOpen arrives without passing through handleEndShift.
    // It is not cleared afterwards: the screen has no shift left to act on.
    m_endingShift = true;
    emit changed();
    if (m_services.status) {
        // m_ended is already true, so followStatus ignores whatever this call and the refresh
        // signal.
        m_services.status->markClosed();
        // Not awaited. The service is the context and not this object, so the refresh can run on
        // after the screen closes; its result is dropped.
        QCoro::connect(m_services.status->refresh(), m_services.status.get(), [](ShiftStatus) {});
    }
    emit shiftEnded();
}

// Looks into an earlier end whose answer was lost, notes this one, sends it and, where the answer
// leaves doubt, asks for the status. True means the shift is closed. The ways out that leave the
// screen open for another try clear m_endingShift first, then show a dialog.
QCoro::Task<bool> XZReadsContentState::handleEndShift(MinorUnits closingAmount)
{
    const QPointer<XZReadsContentState> self(this);
    const std::shared_ptr<UnknownOutcomeStore> store = outcomes();
    const QString shiftId = currentShift().id;
    m_endingShift = true;
    emit changed();
    UnknownOutcome call;
    call.kind = kShiftEndOutcome;
    call.subjectId = shiftId;
    call.amount = closingAmount;
    const QString what
        = QStringLiteral("shift #%1 with %2 counted").arg(shiftId, moneyText(closingAmount));
    const std::optional<UnknownOutcome> standing = store->find(kShiftEndOutcome, shiftId);
    if (standing) {
        // An earlier end may have been made: the shift's status tells before anything goes again.
        const ShiftStatus status = co_await readStatus();
        if (!self) {
            co_return false;
        }
        if (closedOnServer(status)) {
            store->settle(kShiftEndOutcome, shiftId);
            finishEnd();
            co_return true;
        }
        // The note stays in place, so the next press starts with this same check.
        if (status.availability != ShiftAvailability::open) {
            m_endingShift = false;
            emit changed();
            emit errorDialog(kEndFailed
                + QStringLiteral("status unknown \u2014 the end of shift #%1 may have been made, "
                                 "and the shift's status cannot be read, so nothing was sent "
                                 "again. Check the connection and press Close shift again.")
                      .arg(shiftId));
            co_return false;
        }
        // Still open: it was not made (yet). It goes again, under its request id and with its
        // end time when the count is the same.
    }
    const bool retry = standing && standing->sameAttempt(call);
    // A retry takes the noted time, so its request carries the end time that was first sent.
    call.at = retry ? standing->at : store->now();
    call.requestId = store->requestIdFor(call);
    // Noted before sending: if the answer is lost, this is what makes the next press ask for the
    // status, and what lets shiftNoLongerOpen recognise the close as this till's own.
    store->keep(call);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ShiftService> service = m_services.shifts();
        EndShiftRequest request;
        request.closingAmount = money::toWire(closingAmount);
        request.endTime = call.at;
        co_await service->endShift(shiftId, request, call.requestId);
    } catch (...) {
        // co_await isn't allowed inside a catch handler, so the failure is kept and the status is
        // read after the block.
        failure = std::current_exception();
    }
    if (!self) {
        co_return !failure;
    }
    const CallOutcome outcome = callOutcome(failure);
    bool refusedAsClosed = false;
    // Rethrown only to learn its type. A ValidationException may mean that the shift is already
    // closed; for the rest, the outcome worked out above decides.
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const ValidationException &) {
        refusedAsClosed = true;
    } catch (...) { }
    if (outcome == CallOutcome::unknown || refusedAsClosed) {
        // The end may have been made (its answer lost, a server failure after it ended the
        // shift), or the server says the shift is already closed: the shift's status tells.
        const ShiftStatus status = co_await readStatus();
        if (!self) {
            co_return false;
        }
        if (closedOnServer(status)) {
            store->settle(kShiftEndOutcome, shiftId);
            // A clear refusal with no earlier attempt noted means that this till did not close the
            // shift, so its count may differ. After a lost answer, now or earlier, the close may
            // be this till's own and the warning would mislead.
            if (outcome != CallOutcome::unknown && !standing) {
                emit toast(false,
                    QStringLiteral("Shift #%1 was already closed on the back office: the count "
                                   "typed here may not be the one it holds.")
                        .arg(shiftId));
            }
            finishEnd();
            co_return true;
        }
        // Still in doubt, so the note is kept. A refusal of a shift not seen to be closed falls
        // through and is reported below with its own text.
        if (outcome == CallOutcome::unknown) {
            m_endingShift = false;
            emit changed();
            emit errorDialog(kEndFailed
                + QStringLiteral("status unknown \u2014 %1 may have been closed, but no clear "
                                 "answer came back. Press Close shift again: the till checks the "
                                 "shift before sending anything again.")
                      .arg(what));
            co_return false;
        }
    }
    // From here the answer is clear, made or refused; a note left behind would send the next press
    // looking for a lost end.
    store->settle(kShiftEndOutcome, shiftId);
    if (failure) {
        m_endingShift = false;
        emit changed();
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            // what() is read as UTF-8, the encoding staffError also writes; types outside
            // std::exception go through humanizeError.
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = humanizeError(failure);
        }
        emit errorDialog(kEndFailed + text);
        co_return false;
    }
    finishEnd();
    co_return true;
}
