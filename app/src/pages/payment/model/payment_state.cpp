/*
 * Keeps one order with its selected tender, reader flags and status line, and works out from them
 * what is owed and whether the keyed amount covers it. Amounts are not cached: they come from the
 * held order's balance and, while splitting, from the controller's legs, so replacing the order
 * moves them at once. The setters emit changed() on each call, even when the value is the same.
 * After dispose() the status line, discounted orders and the close callback are dropped, while the
 * plain setters still store and signal.
 */
#include "pages/payment/model/payment_state.h"

#include "config/preferences_store.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/model/pos_payment_model.h"
#include "pages/payment/model/split_arithmetic.h"
#include "server/app_http_exception.h"
#include "shared/discounts/discount_answer.h"

#include <stdexcept>

namespace {
const QString kRecordedText = QStringLiteral("Payment recorded. Remaining balance: ");
} // namespace

using payment_support::isPaid;

PaymentState::PaymentState(PaymentController &controller, Order order, PaymentServices services,
    PaymentCallbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_updatedOrder(std::move(order))
    , m_services(std::move(services))
    , m_callbacks(std::move(callbacks))
{
    // A store given by the caller is kept; otherwise one is made here, so the pointer is set once
    // construction ends.
    if (!m_services.outcomes) {
        m_services.outcomes
            = std::make_shared<UnknownOutcomeStore>(std::make_shared<MemoryPreferencesStore>());
    }
}

PaymentState::~PaymentState() = default;

void PaymentState::setSelectedMethod(std::optional<PaymentMethodDto> method)
{
    m_selectedMethod = std::move(method);
    Q_EMIT changed();
}

void PaymentState::setUpdatedOrder(Order order)
{
    m_updatedOrder = std::move(order);
    Q_EMIT changed();
}

void PaymentState::takeDiscountedOrder(Order order)
{
    // The split controller is shared with later openings, so a late answer from the sheet must not
    // refit its legs.
    if (!m_shown) {
        return;
    }
    // The merge needs the order still held, so it runs before the replacement; the legs are then
    // fitted to the new balance, and listeners are told only once both agree.
    m_updatedOrder = discount_answer::withCurrentLines(std::move(order), m_updatedOrder);
    m_controller.fitRemainingSplits(order_balance::outstandingBalance(m_updatedOrder));
    Q_EMIT changed();
}

void PaymentState::setProcessing(bool processing)
{
    m_processing = processing;
    Q_EMIT changed();
}

void PaymentState::setReaderFlags(
    bool canCancel, bool canRetry, bool readerBusy, bool readerSucceeded, bool readerCancelling)
{
    // All five flags are stored before the one signal, so listeners never see a mix of old and
    // new.
    m_canCancel = canCancel;
    m_canRetry = canRetry;
    m_readerBusy = readerBusy;
    m_readerSucceeded = readerSucceeded;
    m_readerCancelling = readerCancelling;
    Q_EMIT changed();
}

MinorUnits PaymentState::amountDue() const
{
    return order_balance::outstandingBalance(m_updatedOrder);
}

MinorUnits PaymentState::cardAmountCents() const
{
    if (m_controller.isSplit()) {
        // An index without a leg gives 0.
        return m_controller.legAmounts().value(m_controller.currentSplitIndex(), 0);
    }
    return amountDue();
}

bool PaymentState::isUnderPayment() const
{
    if (payment_view_model::isPayLater(m_selectedMethod)) {
        return false;
    }
    if (!m_controller.isSplit()) {
        return amountDue() > m_controller.amountCents();
    }
    // A card leg is the leg itself; a leg paid with a keyed amount (cash) needs it covered.
    if (!m_selectedMethod || payment_view_model::isCardMethod(*m_selectedMethod)) {
        return false;
    }
    // With a leg of 1250, 1000 keyed is an underpayment; 1250 or more is not.
    return cardAmountCents() > m_controller.amountCents();
}

MinorUnits PaymentState::serverRemaining(const Order &order)
{
    return isPaid(order) ? 0 : order_balance::outstandingBalance(order);
}

// The status line and the dialog.

void PaymentState::showSplitStatus(const QString &text, StatusColour colour, bool busy)
{
    if (!m_shown) {
        return;
    }
    m_statusText = text;
    m_statusColour = colour;
    m_statusBusy = busy;
    Q_EMIT changed();
}

void PaymentState::dispose()
{
    m_shown = false;
}

QString PaymentState::methodWord(const std::optional<PaymentMethodDto> &method)
{
    if (!method) {
        return {};
    }
    // The payment type counts as well as the kind, so a "stripe" method of another kind still
    // reads as a card reader.
    if (method->paymentType == QLatin1String("stripe")
        || method->paymentType == QLatin1String("viva") || method->kind == TenderKind::cardReader) {
        return QStringLiteral("card reader");
    }
    if (method->kind == TenderKind::payLater) {
        return QStringLiteral("pay later");
    }
    return method->paymentName.toLower();
}

QString PaymentState::getErrorMessage(const std::exception_ptr &error)
{
    const QString text = describeError(error);
    static const QString prefix = QStringLiteral("Exception: ");
    // Only one leading prefix goes: "Exception: Declined" becomes "Declined".
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

void PaymentState::recordLeg(MinorUnits amount)
{
    // Read before the leg is recorded, so the word is filed under the leg being paid even if
    // recording moves the controller on.
    const int index = m_controller.currentSplitIndex();
    m_controller.recordPaidLeg(amount);
    m_paidMethods.insert(index, methodWord(m_selectedMethod));
    Q_EMIT changed();
}

QString PaymentState::moneyText(MinorUnits amount) const
{
    return money::format(m_services.currencySymbol, amount);
}

QString PaymentState::remainingText(MinorUnits remaining) const
{
    return kRecordedText + moneyText(remaining);
}

void PaymentState::snack(
    const QString &text, SnackTone tone, std::chrono::milliseconds shownFor) const
{
    // Not tied to m_shown, so a message can still appear after dispose().
    if (m_services.snackBar) {
        m_services.snackBar(text, tone, shownFor);
    }
}

void PaymentState::close()
{
    if (m_shown && m_callbacks.onClose) {
        // The callback may destroy this object and its callbacks, so a local copy runs and no
        // member is touched afterwards.
        const std::function<void()> onClose = m_callbacks.onClose;
        onClose();
    }
}

qint64 PaymentState::methodId() const
{
    if (!m_selectedMethod) {
        // Throwing keeps a caller from going on with an id that belongs to no method.
        throw std::logic_error("No payment method is selected");
    }
    return m_selectedMethod->id;
}

bool PaymentState::cashSelected() const
{
    return m_selectedMethod && m_selectedMethod->kind == TenderKind::cash;
}
