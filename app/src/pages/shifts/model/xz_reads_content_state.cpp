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

XZReadsContentState::XZReadsContentState(Shift shift, ShiftScreenServices services, QObject *parent)
    : QObject(parent)
    , m_shift(std::move(shift))
    , m_services(std::move(services))
{ }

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
    if (m_openingDrawer) {
        co_return;
    }
    const QPointer<XZReadsContentState> self(this);
    m_openingDrawer = true;
    emit changed();
    QString failure;
    try {
        CashDrawerPulse drawer(m_services.config, m_services.printers(), m_services.drawer);
        co_await drawer.pulse();
    } catch (const CashDrawerError &e) {
        failure = e.message();
    } catch (...) {
        failure = humanizeError(std::current_exception());
    }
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
    const shift_read_printing::Outcome outcome = co_await shift_read_printing::printXRead(
        m_services.printers(), m_services.config, m_shift);
    if (!self) {
        co_return;
    }
    m_printing = false;
    emit changed();
    emit toast(
        outcome.dispatched, outcome.dispatched ? kXReadPrinted : kPrintFailed + outcome.notice);
}

std::shared_ptr<UnknownOutcomeStore> XZReadsContentState::expenseOutcomes()
{
    if (!m_expenseOutcomes) {
        std::shared_ptr<PreferencesStore> preferences
            = m_services.config ? m_services.config->preferences() : nullptr;
        if (!preferences) {
            preferences = std::make_shared<MemoryPreferencesStore>();
        }
        m_expenseOutcomes = std::make_shared<UnknownOutcomeStore>(std::move(preferences));
    }
    return m_expenseOutcomes;
}

void XZReadsContentState::expenseAdded(
    const Shift &answer, MinorUnits amount, const QString &description)
{
    m_updatedShift = answer;
    emit changed();
    emit toast(true,
        QStringLiteral("Expense added: %1 - %2")
            .arg(money::format(currencySymbol(), amount), description));
}

QCoro::Task<void> XZReadsContentState::addExpense(MinorUnits amount, QString description)
{
    const QPointer<XZReadsContentState> self(this);
    const std::shared_ptr<ShiftService> service = m_services.shifts();
    const std::shared_ptr<UnknownOutcomeStore> outcomes = expenseOutcomes();
    const QString shiftId = currentShift().id;
    const std::optional<UnknownOutcome> standing
        = outcomes->find(UnknownOutcome::kExpense, shiftId);
    if (standing) {
        const std::optional<Shift> fresh = co_await service->fetchOpenShift();
        if (!self) {
            co_return;
        }
        if (fresh && fresh->id == shiftId) {
            m_updatedShift = *fresh;
            emit changed();
        }
        if (fresh && fresh->id == shiftId
            && shift_figures::expensesTotal(*fresh) >= standing->before + standing->amount) {
            // The lost expense was booked: this one is it when it is the same amount.
            outcomes->settle(UnknownOutcome::kExpense, shiftId);
            m_warnedExpense.clear();
            if (standing->amount == amount) {
                expenseAdded(*fresh, amount, description);
                co_return;
            }
        } else if (fresh && fresh->id == shiftId && m_warnedExpense != standing->requestId) {
            m_warnedExpense = standing->requestId;
            throw std::runtime_error(
                QStringLiteral("an expense of %1 may already have been recorded: check the "
                               "shift's expenses. Tap Add again to record it anyway.")
                    .arg(money::format(currencySymbol(), standing->amount))
                    .toStdString());
        }
    }
    // Noted before it goes: a lost answer stands for the shift until a read settles it, and a
    // retry of the same expense (amount and description) sends the same request id.
    UnknownOutcome call;
    call.kind = UnknownOutcome::kExpense;
    call.subjectId = shiftId;
    call.tender = description;
    call.amount = amount;
    call.before = shift_figures::expensesTotal(currentShift());
    call.requestId = outcomes->requestIdFor(call);
    outcomes->keep(call);
    std::exception_ptr failure;
    Shift answer;
    try {
        answer = co_await service->addExpense(shiftId, description, amount, call.requestId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (callOutcome(failure) != CallOutcome::unknown) {
        outcomes->settle(call.kind, shiftId);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!self) {
        co_return;
    }
    expenseAdded(answer, amount, description);
}

QCoro::Task<bool> XZReadsContentState::endMadeAnyway()
{
    if (!m_services.status) {
        co_return false;
    }
    const ShiftStatus status = co_await m_services.status->refresh();
    co_return status.availability == ShiftAvailability::none
        || (status.availability == ShiftAvailability::open && status.shift
            && status.shift->id != currentShift().id);
}

QCoro::Task<bool> XZReadsContentState::handleEndShift(MinorUnits closingAmount)
{
    const QPointer<XZReadsContentState> self(this);
    m_endingShift = true;
    emit changed();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ShiftService> service = m_services.shifts();
        EndShiftRequest request;
        request.closingAmount = money::toWire(closingAmount);
        co_await service->endShift(currentShift().id, request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && callOutcome(failure) == CallOutcome::unknown) {
        // The end may have been made (its answer lost, or a server failure after it ended the
        // shift): the shift's status tells. A refusal (such as "already closed elsewhere")
        // ended nothing: the counted cash was never booked.
        const bool made = co_await endMadeAnyway();
        if (made) {
            failure = nullptr;
        }
    }
    if (!self) {
        co_return !failure;
    }
    if (failure) {
        m_endingShift = false;
        emit changed();
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = humanizeError(failure);
        }
        emit errorDialog(kEndFailed + text);
        co_return false;
    }
    if (m_services.status) {
        m_services.status->markClosed();
        QCoro::connect(m_services.status->refresh(), m_services.status.get(), [](ShiftStatus) {});
    }
    emit shiftEnded();
    co_return true;
}
