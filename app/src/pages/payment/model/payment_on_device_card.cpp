// The payment dialog's card payment on the till's own reader (the on-device route). One attempt
// is kept across retries: once the reader's confirmation has started the card may have been
// charged, so a retry only checks the same payment and records it, and never records it twice.
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/model/split_arithmetic.h"

#include "cache/cache_order_service.h"
#include "server/app_http_exception.h"
#include "server/dto/requests/create_payment_intent_request.h"
#include "server/order_service.h"
#include "services/native_payment.h"
#include "services/stripe_terminal_service.h"
#include "utils/logging.h"

#include <QPointer>

using namespace payment_support;

namespace {

const QString kNativeChecking = QStringLiteral("Checking the order...");
const QString kNativeProcessing = QStringLiteral("Processing payment...");
const QString kNativeNeedsCheck
    = QStringLiteral("The card payment needs checking. Keep this screen open and check the same "
                     "payment before taking another payment.");
const QString kNativeCurrencyDiffers = QStringLiteral(
    "Payment currency differs from the order. Contact support before collecting any further "
    "payment.");
const QString kNativeCloseReason
    = QStringLiteral("close a card payment that could not be recorded");

// The till found no reader of its own (the service hands it on with the failure's text).
bool nativeNoReader(const std::exception_ptr &error)
{
    // An exception_ptr can be examined only by throwing it again, so the pointer must not be null
    // here. Whatever is thrown is swallowed and ends as true or false.
    try {
        std::rethrow_exception(error);
    } catch (const NoOnDeviceReaderFailure &) {
        return true;
    } catch (const NativePaymentFailure &e) {
        // The same failure may arrive as a plain NativePaymentFailure, with only its text to tell
        // it apart, so the text is compared too.
        return e.message() == NoOnDeviceReaderFailure::kText;
    } catch (...) { }
    return false;
}

// True when the held exception is an E or derives from it, since the handler catches by reference.
// Any other exception gives false.
template<class E> bool nativeIs(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) { }
    return false;
}

} // namespace

// Picks the text staff see for a failed attempt. The reader hint comes first, then the "needs
// checking" text, then the failure's own wording. The exception is taken by value so that it stays
// alive in the coroutine across the wait for the reader names.
QCoro::Task<QString> PaymentState::nativeStaffMessage(
    std::exception_ptr error, bool confirmationStarted)
{
    if (!confirmationStarted && nativeNoReader(error) && m_services.terminal.storeReaderNames) {
        QStringList names;
        try {
            // A local copy of the function keeps what it captured alive while its task is
            // suspended.
            const std::function<QCoro::Task<QStringList>()> readerNames
                = m_services.terminal.storeReaderNames;
            names = co_await readerNames();
        } catch (...) {
            // The hint is optional: if the names can't be read, the list stays empty and the
            // ordinary failure text is used instead.
            names.clear();
        }
        // One reader called "Front" gives "a card reader available (Front)"; three give "3 card
        // readers available" without their names.
        if (!names.isEmpty()) {
            const QString available = names.size() == 1
                ? QStringLiteral("a card reader available (%1)").arg(names.first())
                : QStringLiteral("%1 card readers available").arg(names.size());
            co_return QStringLiteral("No on-device card reader found. This store has ") + available
                + QStringLiteral(" \u2014 select one in Settings > Peripherals > Card Reader.");
        }
    }
    // Once the confirmation has started, this text replaces the failure's own, whatever the
    // failure was, so that staff check the same payment rather than take another.
    if (confirmationStarted || nativeIs<NativePaymentUnresolved>(error)) {
        co_return kNativeNeedsCheck;
    }
    co_return native_payment::staffText(error);
}

// Sets up an attempt if none is kept, collects through the terminal service, then records the
// charge on the order. Failures inside the main try block end at the bottom, where
// confirmationStarted() decides whether the attempt is kept for the next call or dropped.
QCoro::Task<void> PaymentState::nativePayment(bool fromCart)
{
    // The dialog may be destroyed during a wait, so this pointer is checked after a co_await
    // before members are touched again.
    QPointer<PaymentState> self(this);
    if (!m_terminalService && m_services.terminal.service) {
        m_terminalService = m_services.terminal.service();
    }
    // Must be read before the block below creates an attempt; afterwards a first try would look
    // like a retry.
    const bool resuming = bool(m_nativeAttempt);
    if (!m_nativeAttempt) {
        // A retry skips this whole block, so it reuses the request, amount, method and leg
        // position of the first try.
        if (fromCart && isCart(m_updatedOrder)) {
            showSplitStatus(kNativeChecking, StatusColour::blue, true);
            std::optional<Order> confirmed;
            std::exception_ptr failure;
            try {
                confirmed = co_await m_services.orderCache->confirm(m_updatedOrder.id);
            } catch (...) {
                // The exception is kept and handled after the block, because self has to be
                // checked before a status can be shown.
                failure = std::current_exception();
            }
            if (!self) {
                co_return;
            }
            if (failure) {
                logQuietly(failure, true);
                showSplitStatus(getErrorMessage(failure), StatusColour::red);
                co_return;
            }
            m_updatedOrder = *confirmed;
            // The confirmed order replaces the one held here and its balance may differ, so the
            // legs are fitted to it before an amount is taken from them.
            if (m_controller.isSplit()) {
                m_controller.fitRemainingSplits(order_balance::outstandingBalance(m_updatedOrder));
            }
        }
        const bool split = m_controller.isSplit();
        const int leg = m_controller.currentSplitIndex();
        const MinorUnits balance = order_balance::outstandingBalance(m_updatedOrder);
        m_nativeAttempt = std::make_shared<NativePaymentAttempt>();
        // The method and leg position are fixed with the attempt, so a later retry records the
        // charge as it was begun. Without a selected method the id is 0.
        m_attemptMethodId = m_selectedMethod ? m_selectedMethod->id : 0;
        m_attemptIsSplit = split;
        // With three legs, index 2 is the final one, as 3 == 2 + 1. An unsplit payment counts as
        // final.
        m_attemptIsFinalLeg = !split || m_controller.splitCount() == leg + 1;
        // A leg index with no amount counts as 0. The leg is clamped against the balance; an
        // unsplit payment asks for the whole balance.
        const MinorUnits amount = split
            ? split_payment::clampSplitLeg(m_controller.legAmounts().value(leg, 0), balance)
            : balance;
        auto request = std::make_shared<CreatePaymentIntentRequest>();
        request->withTerminalPayment().withOrderId(m_updatedOrder.id);
        const std::optional<QString> store
            = m_services.terminal.storeId ? m_services.terminal.storeId() : std::nullopt;
        request->withStoreId(store.value_or(QString())).withAmount(money::toWire(amount));
        if (m_updatedOrder.customer && m_updatedOrder.customer->id) {
            request->withCustomerId(*m_updatedOrder.customer->id);
        }
        m_intentRequest = request;
    }

    showSplitStatus(kNativeProcessing, StatusColour::blue, true);
    // This copy outlives the reset of m_nativeAttempt below, so confirmationStarted() can still be
    // read when a later step throws.
    const std::shared_ptr<NativePaymentAttempt> attempt = m_nativeAttempt;
    const std::shared_ptr<StripeTerminalService> terminal = m_terminalService;
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing service takes the same way out as a failed
        // payment.
        if (!terminal) {
            throw std::runtime_error("The on-device card reader service is not available");
        }
        NativePaymentContext context;
        // The QPointer is captured rather than this, so the answer becomes false once the dialog
        // is destroyed.
        context.shown = [self] { return self && self->m_shown; };
        context.toast = m_services.terminal.toast;
        // m_intentRequest is set and reset together with m_nativeAttempt, so it is not null here.
        // Passing the kept attempt is what ties a retry to the same payment.
        const ConfirmedNativePayment paid
            = co_await terminal->payByTerminal(*m_intentRequest, context, attempt);
        if (!self) {
            co_return;
        }
        const std::optional<QString> code
            = m_services.terminal.currencyCode ? m_services.terminal.currencyCode() : std::nullopt;
        // Without a configured currency, or with an empty one, GBP is expected. Case is ignored,
        // so "gbp" matches "GBP".
        const QString expected = code && !code->isEmpty() ? *code : QStringLiteral("GBP");
        // Checked before anything is recorded, so a charge in another currency never reaches the
        // order as a payment.
        if (paid.currency.toUpper() != expected.toUpper()) {
            throw NativePaymentFailure(kNativeCurrencyDiffers);
        }
        std::optional<Order> answer;
        if (resuming) {
            // A record that reached the server before its answer was lost is not sent again.
            const Order current = co_await m_services.orders->getOrder(m_updatedOrder.id);
            if (!self) {
                co_return;
            }
            for (const Payment &payment : current.orderPayments.value_or(QList<Payment> {})) {
                // If the order already carries this charge, it serves as the answer and the pay
                // call below is skipped. Should getOrder throw, nothing is sent either, and the
                // question is asked again on the next retry.
                if (payment.remoteChargeId == paid.paymentIntentId) {
                    answer = current;
                }
            }
        }
        if (!answer) {
            OrderPaymentExtras extras;
            extras.remoteChargeId = paid.paymentIntentId;
            // Records the amount the reader confirmed, not the one requested, with the payment
            // intent id that the lookup above searches for on a retry.
            answer = co_await m_services.orderCache->pay(m_updatedOrder.id.toLongLong(),
                m_attemptMethodId, money::toWire(paid.amountMinor), extras);
            if (!self) {
                co_return;
            }
        }
        m_updatedOrder = *answer;
        // The charge is on the order now, so the attempt is dropped before the next leg or the
        // completion; the next Confirm must create a new one.
        m_nativeAttempt.reset();
        m_intentRequest.reset();
        const MinorUnits balance = order_balance::outstandingBalance(*answer);
        if (balance > 0) {
            if (m_attemptIsSplit && !m_attemptIsFinalLeg) {
                // Stored under the current index, so this has to come before the index moves on.
                m_paidMethods.insert(
                    m_controller.currentSplitIndex(), methodWord(m_selectedMethod));
                m_controller.changeCurrentSplitIndex();
                m_controller.fitRemainingSplits(balance);
            } else {
                // Money is still owed after the final leg or an unsplit payment, so the split is
                // cleared and the rest is offered as one amount.
                m_controller.resetSplits();
                m_controller.setAmount(balance);
            }
            showSplitStatus(
                QStringLiteral("Payment recorded. Remaining balance: ") + money::digits(balance),
                StatusColour::blue);
        } else {
            const MinorUnits total = money::fromDecimal(answer->total);
            showSplitStatus(QString(), StatusColour::blue);
            // A split reports the order's total, as earlier legs paid part of it: for 3000 split
            // into 1000 and 2000, the last leg passes 3000, not 2000.
            co_await completePayment(
                total, m_attemptIsSplit ? total : paid.amountMinor, *answer, true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure) {
        co_return;
    }
    const bool started = attempt && attempt->confirmationStarted();
    if (!started) {
        // Nothing was charged: the next Confirm starts afresh.
        m_nativeAttempt.reset();
        // Request and attempt go together; a new attempt builds its own request from the order as
        // it then stands.
        m_intentRequest.reset();
    }
    // The two known payment failures are left out of this report; other exceptions are handed on,
    // along with whether confirmation had started and the logging switch.
    if (!nativeIs<NativePaymentFailure>(failure) && !nativeIs<NativePaymentUnresolved>(failure)) {
        native_payment::reportError(
            failure, {}, started, m_services.loggingEnabled && m_services.loggingEnabled());
    }
    QString text;
    try {
        text = co_await nativeStaffMessage(failure, started);
    } catch (...) {
        if (self) {
            // Shows the current text again without the progress argument, so the dialog isn't left
            // in the processing state when the exception leaves here.
            showSplitStatus(m_statusText, m_statusColour);
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    // The text for a started payment is a fixed one that hides the cause, so a server refusal is
    // added to it.
    if (started) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppHttpException &e) {
            text += QStringLiteral("\n\nThe server said: ") + e.message();
        } catch (...) { }
    }
    showSplitStatus(text, StatusColour::red);
}

// Gives up a kept attempt without recording it. It needs a manager's approval, and does nothing at
// all if no approval function is set.
QCoro::Task<void> PaymentState::closeUnrecordedCharge()
{
    QPointer<PaymentState> self(this);
    const std::function<QCoro::Task<bool>(QString)> auth = m_services.requireManagerAuth;
    if (!auth) {
        co_return;
    }
    const bool granted = co_await auth(kNativeCloseReason);
    // The dialog may have been hidden or destroyed while the manager was asked, so that is checked
    // along with the answer.
    if (!granted || !self || !m_shown) {
        co_return;
    }
    // An attempt can exist without a confirmed payment. The notice then names no amount or
    // reference, and the report carries empty values for them.
    const std::optional<ConfirmedNativePayment> confirmed
        = m_nativeAttempt ? m_nativeAttempt->confirmed() : std::nullopt;
    QString what = QStringLiteral("The card payment");
    QString ref;
    if (confirmed) {
        what = QStringLiteral("A card payment of ")
            + money::format(m_services.currencySymbol, confirmed->amountMinor);
        ref = QStringLiteral(" (Stripe ref ") + confirmed->paymentIntentId + QLatin1Char(')');
    }
    // Order number 42 is shown as "42"; a number below 1 falls back to the order's id.
    const QString orderRef
        = m_updatedOrder.orderId >= 1 ? QString::number(m_updatedOrder.orderId) : m_updatedOrder.id;
    // Always sent: the charge has to be found and settled in the back office.
    platform::ReportScope scope;
    scope.contexts.insert(QStringLiteral("unrecorded_card_payment"),
        QVariantMap { { QStringLiteral("order_id"), m_updatedOrder.id },
            { QStringLiteral("order_number"), m_updatedOrder.orderId },
            { QStringLiteral("payment_intent_id"),
                confirmed ? QVariant(confirmed->paymentIntentId) : QVariant() },
            { QStringLiteral("amount_minor"),
                confirmed ? QVariant(confirmed->amountMinor) : QVariant() },
            { QStringLiteral("currency"), confirmed ? QVariant(confirmed->currency) : QVariant() },
            { QStringLiteral("last_status"), m_statusText } });
    scope.fingerprint = QStringList { QStringLiteral("unrecorded-card-payment") };
    utils::reportMessage(QStringLiteral("Native card payment closed without being recorded"),
        platform::ReportLevel::Error, scope);
    const std::function<QCoro::Task<void>(QString, QString)> notice = m_services.terminal.notice;
    if (notice) {
        // Waited for while the attempt is still held, so the notice comes before the dialog closes
        // and the payment reference goes with it.
        co_await notice(QStringLiteral("Card payment not recorded"),
            what + ref + QStringLiteral(" was not recorded against order #") + orderRef
                + QStringLiteral(". Record it or refund it in the Back Office."));
    }
    if (!self || !m_shown) {
        co_return;
    }
    // From here the payment can no longer be resumed from this dialog, which is why this comes
    // after the report and the notice.
    m_nativeAttempt.reset();
    m_intentRequest.reset();
    showSplitStatus(QString(), StatusColour::blue);
    close();
}
