/*
 * Keeps the plan being split, the guest picking items and the progress of a bill print, and turns
 * them into the dialog's model on request. An edit replaces the plan with the one ItemSplit
 * returns, brings the selection into range and then emits changed(), so a listener that reads
 * model() sees both in step. Printing is a coroutine that announces its start and its end the same
 * way.
 */
#include "pages/payment/model/pos_item_split_dialog_state.h"

#include "server/app_http_exception.h"

#include <QPointer>

#include <algorithm>

namespace {
const QString kBillsSent = QStringLiteral("Sent to the customer printer");
} // namespace

PosItemSplitDialogState::PosItemSplitDialogState(
    ItemSplit plan, ItemSplitContext context, GuestBillPrint print, QObject *parent)
    : QObject(parent)
    , m_plan(std::move(plan))
    , m_context(std::move(context))
    , m_print(std::move(print))
{
    // Starts on the first guest who has not paid or, when all have, on the last one.
    m_selected = std::clamp(m_plan.paidGuests(), 0, m_plan.guests() - 1);
}

PosItemSplitModel PosItemSplitDialogState::model() const
{
    PosItemSplitModel model = pos_item_split_view::itemSplitModel(m_plan, m_context, m_selected)
                                  .withPrint(m_printFailed, m_printMessage, m_printing);
    // Has to follow withPrint(), which turns canPrint on.
    model.canPrint = bool(m_print); // no printer service: no print offered
    return model;
}

void PosItemSplitDialogState::clampSelection()
{
    // std::clamp needs a lower bound no greater than the upper one. With 3 of 3 guests paid,
    // min(3, 2) = 2 keeps the range at 2 to 2.
    m_selected = std::clamp(
        m_selected, std::min(m_plan.paidGuests(), m_plan.guests() - 1), m_plan.guests() - 1);
}

void PosItemSplitDialogState::tapItem(const QString &key)
{
    m_plan = m_plan.tap(key, m_selected);
    clampSelection();
    Q_EMIT changed();
}

void PosItemSplitDialogState::selectGuest(int index)
{
    if (index < m_plan.paidGuests() || index >= m_plan.guests()) {
        return;
    }
    m_selected = index;
    Q_EMIT changed();
}

void PosItemSplitDialogState::addGuest()
{
    m_plan = m_plan.withGuestCount(m_plan.guests() + 1);
    m_selected = m_plan.guests() - 1;
    Q_EMIT changed();
}

void PosItemSplitDialogState::removeGuest()
{
    m_plan = m_plan.withGuestCount(m_plan.guests() - 1);
    clampSelection();
    Q_EMIT changed();
}

QCoro::Task<void> PosItemSplitDialogState::print()
{
    if (m_printing || !m_print) {
        co_return;
    }
    m_printing = true;
    m_printMessage.reset();
    Q_EMIT changed();
    // This object may be deleted while the print is awaited; self tells whether the members may
    // still be touched.
    const QPointer<PosItemSplitDialogState> self(this);
    // A copy in the coroutine's own frame, so the callable lasts until the print ends even if this
    // object goes first.
    const GuestBillPrint print = m_print;
    std::optional<QString> failure;
    try {
        failure = co_await print(m_plan);
    } catch (...) {
        // A thrown error ends up in the same message as a returned one.
        failure = describeError(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    m_printing = false;
    m_printFailed = failure.has_value();
    m_printMessage = failure.value_or(kBillsSent);
    Q_EMIT changed();
}
