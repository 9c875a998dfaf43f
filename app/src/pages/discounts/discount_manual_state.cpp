/*
 * Turns key presses into a discount value in hundredths, and that value into a request sent
 * through the order cache. Typed values are held to a limit that depends on the kind and the
 * order's total, and an edit that takes effect emits changed(). apply() holds the busy flag while
 * it waits, then sorts the result: an order for the caller, or a failure split into a log entry, a
 * message and possibly the server's copy.
 */
#include "pages/discounts/discount_manual_state.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "pages/discounts/with_cart_status.h"
#include "server/error_texts.h"
#include "server/json/json_write.h"
#include "shared/utils/amount_input/amount_input.h"
#include "utils/logging.h"

#include <QPointer>

#include <algorithm>

DiscountManualState::DiscountManualState(DiscountServices services, Order order, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_order(std::move(order))
{ }

MinorUnits DiscountManualState::limitOf(DiscountType kind)
{
    return kind == DiscountType::percent ? kPercentLimit : kAmountLimit;
}

MinorUnits DiscountManualState::limit() const
{
    if (isPercent()) {
        return kPercentLimit;
    }
    // An amount off takes the order down to nothing at most: a larger one would leave a total
    // below zero, which no tender can take.
    const MinorUnits total = std::max<MinorUnits>(0, money::fromDecimal(m_order.total));
    return std::min(kAmountLimit, total);
}

QString DiscountManualState::amountText() const
{
    if (isPercent()) {
        return money::digits(m_value) + QLatin1Char('%');
    }
    return money::format(
        money::symbolOr(m_services.config ? m_services.config->currencySymbol() : std::nullopt),
        m_value);
}

void DiscountManualState::onDigit(const QString &key)
{
    // The order's total caps the value on top of the kind's own limit: with a total of 8.00, a key
    // that would raise an amount to 5000 leaves 800.
    const MinorUnits next
        = std::min(amount_input::appendAmountDigit(m_value, key, limitOf(m_kind)), limit());
    if (next != m_value) {
        m_value = next;
        emit changed();
    }
}

void DiscountManualState::onBackspace()
{
    if (m_value > 0) {
        m_value = amount_input::removeAmountDigit(m_value);
        emit changed();
    }
}

void DiscountManualState::setKind(DiscountType kind)
{
    if (kind == m_kind) {
        return;
    }
    m_kind = kind;
    // limit() reads the kind just set. 1050 typed as 10.50 % stays as an amount when the total is
    // 20.00, but with a total of 8.00 the limit is 800 and the value restarts at 0.
    if (m_value > limit()) {
        m_value = 0;
    }
    emit changed();
}

void DiscountManualState::setReason(const QString &reason)
{
    if (reason != m_reason) {
        m_reason = reason;
        emit changed();
    }
}

ManualDiscountRequest DiscountManualState::request() const
{
    ManualDiscountRequest request;
    if (!m_reason.isEmpty()) {
        request.withDescription(m_reason);
    }
    if (isPercent()) {
        request.withPercentageOff();
    } else {
        request.withPriceOff();
    }
    request.withPricingValue(money::digits(m_value));
    return request;
}

void DiscountManualState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

QCoro::Task<std::optional<Order>> DiscountManualState::apply()
{
    if (!canApply() || m_busy || !m_services.orderCache) {
        co_return std::nullopt;
    }
    const QPointer<DiscountManualState> self(this);
    // Taken before the first wait, so edits made meanwhile change neither what is sent nor what is
    // logged.
    const ManualDiscountRequest body = request();
    setBusy(true);
    const DiscountServices services = m_services;
    const QString orderId = m_order.id;
    const discount_changes::Change change
        = [services, orderId, body]() { return services.orderCache->applyDiscount(orderId, body); };
    std::optional<Order> answer;
    // Kept instead of handled in the catch, so that success and failure both pass the check that
    // this object still exists before its members are touched again.
    std::exception_ptr failure;
    try {
        answer = co_await discount_changes::withCartStatus(services, m_order, change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return answer;
    }
    if (answer) {
        setBusy(false);
        co_return answer;
    }

    // A DiscountChangeFailed carries the underlying error, so the message and the log use its
    // cause; another exception stands as its own cause and brings no server copy.
    std::exception_ptr cause = failure;
    std::optional<Order> latest;
    bool unknown = false;
    try {
        std::rethrow_exception(failure);
    } catch (const DiscountChangeFailed &e) {
        cause = e.cause();
        latest = e.latest();
        unknown = e.outcomeUnknown();
    } catch (...) { }
    const QString text = humanizeError(cause);
    utils::logError(cause,
        utils::LogErrorOptions().withHint(
            { { QStringLiteral("location"), QStringLiteral("applyDiscount") },
                { QStringLiteral("error"), text },
                { QStringLiteral("request"), jsonToVariant(body.toJson()) } }));
    setBusy(false);
    if (!text.isEmpty()) {
        emit failed(text);
    }
    if (latest) {
        if (unknown) {
            // It may have taken: the dialog closes on the server's copy so staff see.
            co_return latest;
        }
        emit serverCopy(*latest);
    }
    co_return std::nullopt;
}
