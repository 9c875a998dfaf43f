// The legs of a split payment and the recovery of a payment call whose answer was lost: the
// order is read again and the server's balance says what was taken.
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/payment_support.h"
#include "pages/payment/model/split_arithmetic.h"

#include "cache/cache_order_service.h"
#include "server/app_http_exception.h"
#include "server/order_service.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

using namespace payment_support;

// Every leg pays from the order read now: the hub or another till may have taken part of the
// balance since the last answer.
QCoro::Task<Order> PaymentState::legOrder()
{
    co_return co_await refreshOrderFromServer();
}

QCoro::Task<bool> PaymentState::paySplitLeg(Order order, std::optional<MinorUnits> tendered)
{
    QPointer<PaymentState> self(this);
    m_updatedOrder = order;
    // Staff confirmed again after a warning, and the server booked the standing attempt since the
    // read that answered the warning: this read shows it, so it is recorded, not paid again.
    if (const std::optional<UnknownOutcome> standing = standingOutcome()) {
        if (const std::optional<Payment> found = legOfAttempt(*standing, order)) {
            co_await recordFoundAttempt(*standing, *found, order);
            co_return false;
        }
    }
    const MinorUnits remaining = serverRemaining(order);
    m_controller.fitRemainingSplits(remaining);
    if (tendered) {
        // The refit put the leg on the keypad; cash keeps what was handed over.
        m_controller.setAmount(*tendered);
    }
    if (remaining <= 0) {
        co_await advanceSplit(order);
        co_return false;
    }
    const MinorUnits leg = split_payment::clampSplitLeg(
        m_controller.legAmounts().value(m_controller.currentSplitIndex(), 0), remaining);
    if (leg <= 0) {
        showSplitStatus(QStringLiteral("This split is %1 \u2014 edit it or move the amount to "
                                       "another split.")
                            .arg(moneyText(0)),
            StatusColour::red);
        co_return false;
    }
    // Cash covers its leg, or nothing is sent: the rest is handed back as change.
    if (tendered && *tendered < leg) {
        showSplitStatus(moneyText(leg - *tendered) + QStringLiteral(" short for this split."),
            StatusColour::red);
        co_return false;
    }
    const std::optional<cash_tender::Booking> cash
        = tendered ? std::optional(cash_tender::book(*tendered, leg)) : std::nullopt;
    const MinorUnits change = cash ? cash->change : 0;
    const qint64 number = orderNumber(order);
    const qint64 method = methodId();
    std::exception_ptr failure;
    Order answer;
    try {
        if (cash) {
            answer = co_await payOrder(number, method, leg, cash->tendered, cash->change);
        } else {
            answer = co_await payOrder(number, method, leg);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return !failure;
    }
    if (failure) {
        co_return co_await recoverSplitLeg(failure, tendered);
    }
    recordLeg(leg);
    m_updatedOrder = answer;
    co_await advanceSplit(answer, change);
    co_return true;
}

QCoro::Task<bool> PaymentState::recoverSplitLeg(
    std::exception_ptr error, std::optional<MinorUnits> tendered)
{
    const UnknownOutcome attempt = m_attempt;
    const FailedCall call = co_await rereadAfterFailure(error);
    if (!call.fresh) {
        co_return false;
    }
    const Order fresh = *call.fresh;
    const MinorUnits remaining = serverRemaining(fresh);
    // Only a leg of this attempt on the order says the server took it; a balance that fell by
    // anything else (money taken elsewhere, a discount) leaves it standing.
    const std::optional<Payment> leg = call.refused ? std::nullopt : legOfAttempt(attempt, fresh);
    if (leg || remaining <= 0) {
        forgetOutcome();
    }
    if (leg) {
        recordLeg(attempt.amount);
        co_await advanceSplit(fresh, bookingOf(attempt, *leg).change);
        co_return true;
    }
    if (remaining > 0) {
        m_controller.fitRemainingSplits(remaining);
        if (tendered) {
            // The refit put the leg on the keypad; the cash handed over stays, so that Confirm
            // again sends the same attempt.
            m_controller.setAmount(*tendered);
        }
        showLost(call.text, remaining, call.refused);
        co_return false;
    }
    co_await advanceSplit(fresh);
    co_return false;
}

QCoro::Task<void> PaymentState::advanceSplit(Order order, MinorUnits change)
{
    const MinorUnits remaining = serverRemaining(order);
    SplitStep step = SplitStep::collectRemainder;
    if (remaining <= 0) {
        step = SplitStep::settled;
    } else if (m_controller.currentSplitIndex() < m_controller.splitCount() - 1) {
        step = SplitStep::nextLeg;
    }
    switch (step) {
    case SplitStep::settled: {
        showSplitStatus(QString(), StatusColour::blue);
        // The last leg's change is handed over on top of what the legs booked.
        const MinorUnits total = money::fromDecimal(order.total);
        co_await completePayment(total, total + change, order, false);
        co_return;
    }
    case SplitStep::nextLeg:
        m_controller.changeCurrentSplitIndex();
        m_controller.fitRemainingSplits(remaining);
        break;
    case SplitStep::collectRemainder:
        m_controller.resetSplits();
        m_controller.setAmount(remaining);
        break;
    }
    if (cashSelected()) {
        // Cash is what the next customer hands over: it starts from nothing, as the first leg.
        m_controller.setAmount(0);
    }
    const QString changeText
        = change > 0 ? QStringLiteral("Change due %1. ").arg(moneyText(change)) : QString();
    showSplitStatus(changeText + remainingText(remaining), StatusColour::blue);
}

QCoro::Task<Order> PaymentState::refreshOrderFromServer()
{
    QPointer<PaymentState> self(this);
    const QString id = m_updatedOrder.id;
    const std::shared_ptr<OrderService> orders = m_services.orders;
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    const Order fresh = co_await orders->getOrder(id);
    if (cache) {
        cache->evictOrder(id);
    }
    if (self) {
        m_updatedOrder = fresh;
    }
    co_return fresh;
}

// Recovery.

std::optional<UnknownOutcome> PaymentState::standingOutcome() const
{
    return m_services.outcomes->find(UnknownOutcome::kPayment, m_updatedOrder.id);
}

void PaymentState::forgetOutcome()
{
    m_services.outcomes->settle(UnknownOutcome::kPayment, m_updatedOrder.id);
    m_warnedRequest.clear();
    m_warningOutrun = false;
}

// The leg of `fresh` that books `attempt`: one the order did not list when the call went, of the
// attempt's tender and amount. None: the order shows nothing of it, whatever its balance did.
std::optional<Payment> PaymentState::legOfAttempt(const UnknownOutcome &attempt, const Order &fresh)
{
    for (const Payment &leg : fresh.orderPayments.value_or(QList<Payment>())) {
        const bool sameTender
            = !leg.paymentMethod || QString::number(leg.paymentMethod->methodId) == attempt.tender;
        if (!attempt.legsBefore.contains(leg.id) && sameTender
            && money::fromDecimal(leg.amount) == attempt.amount) {
            return leg;
        }
    }
    return std::nullopt;
}

// What the attempt's leg booked: what it lists as handed over and given back, or else what the
// attempt sent.
cash_tender::Booking PaymentState::bookingOf(const UnknownOutcome &attempt, const Payment &leg)
{
    cash_tender::Booking booked;
    booked.amount = money::fromDecimal(leg.amount);
    booked.tendered = leg.tendered ? money::fromDecimal(*leg.tendered) : attempt.keyed;
    booked.change = leg.change ? money::fromDecimal(*leg.change) : attempt.change;
    return booked;
}

// What the server booked on `fresh` since `attempt` was sent, from the legs it did not list
// then; the order's total when it lists none.
cash_tender::Booking PaymentState::bookedSince(const UnknownOutcome &attempt, const Order &fresh)
{
    cash_tender::Booking booked;
    for (const Payment &leg : fresh.orderPayments.value_or(QList<Payment>())) {
        const MinorUnits amount = money::fromDecimal(leg.amount);
        if (attempt.legsBefore.contains(leg.id) || amount <= 0) {
            continue;
        }
        booked.amount += amount;
        booked.tendered += leg.tendered ? money::fromDecimal(*leg.tendered) : amount;
        booked.change += leg.change ? money::fromDecimal(*leg.change) : 0;
    }
    if (booked.amount == 0) {
        const MinorUnits total = money::fromDecimal(fresh.total);
        booked = cash_tender::Booking { total, total, 0 };
    }
    return booked;
}

// Whether Confirm now would send the standing attempt again: the same tender and the same amount,
// with the same cash handed over. A balance that moved meanwhile (another till) makes it another
// payment, which staff are warned of first.
bool PaymentState::retriesStanding(const UnknownOutcome &standing, MinorUnits remaining) const
{
    if (standing.tender != QString::number(methodId())) {
        return false;
    }
    const MinorUnits keyed = m_controller.amountCents();
    const bool sameAmount = std::min(keyed, remaining) == standing.amount;
    return cashSelected() ? keyed == standing.keyed && sameAmount : sameAmount;
}

void PaymentState::warnMayBeTaken(const UnknownOutcome &standing, const Order &fresh)
{
    m_warnedRequest = standing.requestId;
    m_warningOutrun = false;
    showSplitStatus(QStringLiteral("A payment of %1 may already have been taken: check the order. "
                                   "%2 Confirm again to take it anyway.")
                        .arg(moneyText(standing.amount),
                            unknown_outcome::legsText(fresh, m_services.currencySymbol)),
        StatusColour::orange);
}

// A payment whose answer was lost is settled only by a leg of it on the order. Without one it
// may still be booked by a server that is working on it, whatever the balance did meanwhile
// (another till, a discount), so staff are told what the order shows and only a second Confirm
// pays (with the same request id when it is the same body, which a server that honours it books
// once). An order settled without it completes as settled elsewhere.
QCoro::Task<PaymentState::Pending> PaymentState::settleUnknownOutcome()
{
    const std::optional<UnknownOutcome> standing = standingOutcome();
    if (!standing) {
        co_return Pending::none;
    }
    QPointer<PaymentState> self(this);
    const UnknownOutcome unknown = *standing;
    std::exception_ptr readFailure;
    Order fresh;
    try {
        fresh = co_await refreshOrderFromServer();
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (!self) {
        co_return Pending::unresolved;
    }
    if (readFailure) {
        logQuietly(readFailure, true);
        showSplitStatus(followedBy(staffText(readFailure), kCheckConnection), StatusColour::red);
        co_return Pending::unresolved;
    }
    const MinorUnits remaining = serverRemaining(fresh);
    const std::optional<Payment> leg = legOfAttempt(unknown, fresh);
    if (!leg && remaining > 0) {
        if (m_warnedRequest == unknown.requestId
            && (!m_warningOutrun || retriesStanding(unknown, remaining))) {
            co_return Pending::none; // staff checked the order and confirmed again
        }
        warnMayBeTaken(unknown, fresh);
        co_return Pending::unresolved;
    }
    if (leg) {
        co_await recordFoundAttempt(unknown, *leg, fresh);
        co_return Pending::recorded;
    }
    forgetOutcome();
    if (unknown.split && m_controller.isSplit()) {
        co_await advanceSplit(fresh);
        co_return Pending::unresolved;
    }
    co_await settleSingle(fresh, QString(), false, unknown);
    co_return Pending::unresolved;
}

// The attempt's leg is on the order: it is taken here, as a leg of the split or as the payment.
// The drawer follows the tender of what was taken, not the tender selected now (staff may have
// moved to a card while the cash was on its way): cash opens it, once, after the completion when
// it completed the order; a card found booked opens nothing.
QCoro::Task<void> PaymentState::recordFoundAttempt(UnknownOutcome attempt, Payment leg, Order fresh)
{
    QPointer<PaymentState> self(this);
    forgetOutcome();
    const std::shared_ptr<TenderDrawer> tenderDrawer = m_tenderDrawer;
    std::shared_ptr<TenderDrawer> drawer;
    if (tookCash(leg)) {
        if (tenderDrawer) {
            drawer = tenderDrawer;
        } else {
            const auto outcome = std::make_shared<DrawerOutcome>();
            drawer = std::make_shared<TenderDrawer>(drawerKick(outcome), outcome);
        }
    }
    m_tenderDrawer = drawer;
    if (attempt.split && m_controller.isSplit()) {
        recordLeg(attempt.amount);
        co_await advanceSplit(std::move(fresh), bookingOf(attempt, leg).change);
    } else {
        co_await settleSingle(std::move(fresh), QString(), false, std::move(attempt));
    }
    if (self) {
        m_tenderDrawer = tenderDrawer;
    }
    if (drawer) {
        drawer->ask();
    }
}

// A leg the order lists under a cash tender; one listed without its tender counts as the tender
// selected now.
bool PaymentState::tookCash(const Payment &leg) const
{
    if (!leg.paymentMethod) {
        return cashSelected();
    }
    return PaymentMethodDto::kindOf(leg.paymentMethod->paymentName, leg.paymentMethod->paymentType)
        == TenderKind::cash;
}

QCoro::Task<SingleRecovery> PaymentState::recoverSinglePayment(std::exception_ptr error)
{
    const UnknownOutcome attempt = m_attempt;
    const FailedCall call = co_await rereadAfterFailure(error);
    if (!call.fresh) {
        co_return SingleRecovery::failed;
    }
    co_return co_await settleSingle(*call.fresh, call.text, call.refused, attempt);
}

// A refused request took nothing, even when the balance fell meanwhile (paid elsewhere); any other
// failure may have been taken. Either way the order is read again. A lost answer stays standing
// (payOrder kept it) until a read shows it booked. No fresh order back: the dialog has gone or
// the read failed (shown). Refused content (validation) is not reported.
QCoro::Task<PaymentState::FailedCall> PaymentState::rereadAfterFailure(std::exception_ptr error)
{
    QPointer<PaymentState> self(this);
    FailedCall call;
    call.refused = callOutcome(error) == CallOutcome::refused;
    logQuietly(error, !isValidation(error));
    call.text = staffText(error);
    std::exception_ptr readFailure;
    Order fresh;
    try {
        fresh = co_await refreshOrderFromServer();
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (!self) {
        co_return call;
    }
    if (readFailure) {
        logQuietly(readFailure, true);
        if (call.refused) {
            showSplitStatus(followedBy(call.text, kCheckConnection), StatusColour::red);
        } else {
            showSplitStatus(unknownText()
                    + QStringLiteral(" The order could not be read: check "
                                     "the connection."),
                StatusColour::orange);
        }
        co_return call;
    }
    call.fresh = std::move(fresh);
    co_return call;
}

// The one notice of a payment whose answer was lost and which the order does not show: it may
// have been taken, so staff are not asked to try again but told that Confirm checks the order.
QString PaymentState::unknownText() const
{
    QString text = QStringLiteral("Payment status unknown \u2014 %1 on order #%2 may have been "
                                  "taken. Confirm checks the order before taking anything more.")
                       .arg(moneyText(m_attempt.amount))
                       .arg(m_updatedOrder.orderId);
    if (m_attemptNotNoted) {
        text += QLatin1Char(' ') + kNotNotedText;
    }
    return text;
}

// A refused call took nothing: its reason and the balance. Any other may have been taken.
void PaymentState::showLost(const QString &text, MinorUnits remaining, bool refused)
{
    if (refused) {
        showSplitStatus(
            followedBy(text, QStringLiteral(". Remaining balance: ") + moneyText(remaining)),
            StatusColour::red);
    } else {
        showSplitStatus(unknownText(), StatusColour::orange);
    }
}

QCoro::Task<SingleRecovery> PaymentState::settleSingle(
    Order fresh, QString text, bool refused, UnknownOutcome attempt)
{
    const MinorUnits remaining = serverRemaining(fresh);
    const std::optional<Payment> leg = refused ? std::nullopt : legOfAttempt(attempt, fresh);
    if (leg || remaining <= 0) {
        forgetOutcome();
    }
    if (remaining > 0) {
        if (leg) {
            m_controller.setAmount(remaining);
            // A leg of a split left meanwhile (the screen opened again) is found here: its change
            // is told as the split would have told it.
            const MinorUnits change = bookingOf(attempt, *leg).change;
            const QString changeText
                = change > 0 ? QStringLiteral("Change due %1. ").arg(moneyText(change)) : QString();
            showSplitStatus(changeText + remainingText(remaining), StatusColour::blue);
            co_return SingleRecovery::recordedHere;
        }
        // Not taken, or not yet: what was keyed stays while it covers the balance (the cash
        // handed over), so that Confirm again sends the same attempt.
        if (m_controller.amountCents() < remaining) {
            m_controller.setAmount(remaining);
        }
        showLost(text, remaining, refused);
        co_return SingleRecovery::failed;
    }
    showSplitStatus(QString(), StatusColour::blue);
    // The complete screen shows what the order booked: this attempt's leg as it lists it, or
    // else what was booked since the attempt (settled elsewhere).
    const cash_tender::Booking booked
        = leg ? bookingOf(attempt, *leg) : bookedSince(attempt, fresh);
    co_await completePayment(booked.amount, booked.tendered, fresh, false);
    co_return leg ? SingleRecovery::recordedHere : SingleRecovery::settledElsewhere;
}
