/*
 * Holds the state behind one order's discounts and turns taps into server changes. Each change is
 * a deferred call given to runChange, which raises the busy flag, awaits the call inside
 * withCartStatus, and keeps the answer, or the copy a failure carries, as the current order. The
 * coroutines that change discounts test the busy flag first, so a tap during a running change does
 * nothing. This object can be destroyed while a coroutine is suspended, so members are touched
 * after an await only behind a QPointer check. The signal changed() tells the view to read
 * everything again.
 */
#include "pages/discounts/discounts_sheet_state.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "server/cart_service.h"
#include "server/dto/requests/patch_cart_request.h"
#include "server/error_texts.h"
#include "services/store_service.h"
#include "utils/logging.h"
#include "utils/money.h"

#include <QLocale>
#include <QPointer>

namespace discount_texts {

QString valueText(const std::optional<double> &value)
{
    if (!value) {
        return {};
    }
    // applyTemplate also sends this text to the server, so it is made with QString::number, which
    // writes a decimal point whatever the user's locale is.
    return QString::number(*value, 'f', QLocale::FloatingPointShortest);
}

QString pricingLabel(
    const QString &pricingType, const std::optional<double> &value, const QString &symbol)
{
    if (pricingType == kPercentageOff) {
        return valueText(value) + QStringLiteral("% off");
    }
    if (pricingType == kPriceOff) {
        // An amount off is money: two decimals, as every amount staff see.
        const std::optional<MinorUnits> amount = money::fromDecimal(value);
        // When no amount can be made from the value, the bare symbol stands in for it, as in "£
        // off".
        return (amount ? money::format(symbol, *amount) : symbol) + QStringLiteral(" off");
    }
    return QStringLiteral("Discount");
}

std::optional<QString> subtitle(const Order &order, const QString &symbol)
{
    if (order.orderId < 1) {
        return std::nullopt;
    }
    return QStringLiteral("Order #%1 \u00b7 %2")
        .arg(
            QString::number(order.orderId), money::format(symbol, money::fromDecimal(order.total)));
}

QList<PosDiscountTile> tiles(const QList<DiscountTemplate> &templates, const QString &symbol)
{
    QList<PosDiscountTile> offered;
    for (const DiscountTemplate &t : templates) {
        // applyTemplate accepts the same two pricing types. The checks must agree, or a tile would
        // be offered that does nothing when tapped.
        if (t.pricingType != kPercentageOff && t.pricingType != kPriceOff) {
            continue;
        }
        offered.append(
            { t.id, t.name, pricingLabel(t.pricingType, t.pricingValue, symbol), t.pinRequired });
    }
    return offered;
}

QString couponNotApplied(const QString &code)
{
    return QStringLiteral("Coupon '%1' couldn't be applied \u2014 it may need a customer on the "
                          "order, a minimum spend, or a specific order type.")
        .arg(code);
}

// The pointer leads into the order's own list, so it must not be kept across an await or a
// replaced order.
const Discount *couponDiscount(const Order &order)
{
    if (!order.discounts) {
        return nullptr;
    }
    for (const Discount &d : *order.discounts) {
        if (d.coupon) {
            return &d;
        }
    }
    return nullptr;
}

} // namespace discount_texts

namespace {

bool carriesCoupon(const Order &order, const QString &code)
{
    if (!order.discounts) {
        return false;
    }
    for (const Discount &d : *order.discounts) {
        // Compared without case, so a code typed as "SAVE10" is found when the order carries
        // "save10". A different coupon on the order does not count.
        if (d.coupon && d.coupon->compare(code, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString offAmount(const QString &symbol, MinorUnits amount)
{
    return QStringLiteral("\u2212") + money::format(symbol, amount);
}

// A coupon change: the answer goes into the order cache before the sheet takes it.
QCoro::Task<Order> patchCoupon(DiscountServices services, QString orderId, QString code)
{
    PatchCartRequest request;
    request.withCoupon(code);
    const Order answer = co_await services.carts->patchCart(orderId, std::move(request));
    // Without a cache only this write is skipped; the answer still goes back to the caller.
    const std::shared_ptr<CacheOrderService> cache = services.orderCache;
    if (cache) {
        co_await cache->insertOrReplaceOrderInCache(answer);
    }
    co_return answer;
}

} // namespace

DiscountsSheetState::DiscountsSheetState(DiscountServices services, Order order, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_order(std::move(order))
{ }

QString DiscountsSheetState::symbol() const
{
    return money::symbolOr(m_services.config ? m_services.config->currencySymbol() : std::nullopt);
}

std::optional<QString> DiscountsSheetState::subtitle() const
{
    return discount_texts::subtitle(m_order, symbol());
}

// Manual discounts come first and the coupon last, wherever it stands in the order's list. Only
// the first coupon gets a line, since couponDiscount stops there.
QList<PosAppliedDiscount> DiscountsSheetState::appliedLines()
{
    QList<PosAppliedDiscount> lines;
    if (!m_order.discounts) {
        return lines;
    }
    const QString currency = symbol();
    // The callbacks travel to the view inside its model and may be called after this object is
    // gone, so they hold a weak pointer.
    const QPointer<DiscountsSheetState> self(this);
    for (const Discount &d : *m_order.discounts) {
        if (d.coupon) {
            continue;
        }
        const QString label = discount_texts::pricingLabel(d.pricingType, d.pricingValue, currency);
        const QString title = d.description && !d.description->isEmpty() ? *d.description : label;
        lines.append({ title,
            label + QStringLiteral(" \u00b7 ") + offAmount(currency, money::fromDecimal(d.amount)),
            [self] {
                if (self) {
                    // The tap handler cannot await, so the task is started here and left to finish
                    // by itself. The removal names only the order, so the Remove of each manual
                    // line makes the same call.
                    QCoro::connect(self->removeManualDiscount(), self.data(), [] {});
                }
            } });
    }
    if (const Discount *coupon = discount_texts::couponDiscount(m_order)) {
        lines.append({ QStringLiteral("Coupon ") + *coupon->coupon,
            offAmount(currency, money::fromDecimal(coupon->amount)), [self] {
                if (self) {
                    QCoro::connect(self->removeCoupon(), self.data(), [] {});
                }
            } });
    }
    return lines;
}

QList<PosDiscountTile> DiscountsSheetState::tiles() const
{
    return m_services.config
        ? discount_texts::tiles(m_services.config->discountTemplates(), symbol())
        : QList<PosDiscountTile>();
}

void DiscountsSheetState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

QCoro::Task<void> DiscountsSheetState::loadTemplates()
{
    if (!m_services.config || !m_services.stores
        || !m_services.config->discountTemplates().isEmpty()) {
        co_return;
    }
    const QPointer<DiscountsSheetState> self(this);
    // Local copies keep both services alive across the await. If the sheet closes meanwhile, the
    // templates still reach the config for the next opening.
    const std::shared_ptr<AppConfig> config = m_services.config;
    const std::shared_ptr<StoreService> stores = m_services.stores;
    m_loading = true;
    emit changed();
    try {
        const Store store = co_await stores->getStore();
        // A store without templates leaves the list empty, so the next call asks the server again.
        config->setDiscountTemplates(store.discountTemplates.value_or(QList<DiscountTemplate>()));
    } catch (...) {
        utils::logError(std::current_exception());
    }
    if (self) {
        m_loading = false;
        emit changed();
    }
}

void DiscountsSheetState::setCouponText(const QString &text)
{
    // Unchanged text causes no redraw. An earlier coupon error stays up while staff type;
    // applyCoupon clears it.
    if (text != m_coupon) {
        m_coupon = text;
        emit changed();
    }
}

// Emits nothing itself: the caller follows with setBusy or changed(), so the order and the flags
// reach the view in one redraw.
void DiscountsSheetState::replaceOrder(Order order)
{
    m_order = std::move(order);
    m_replaced = true;
}

void DiscountsSheetState::adoptServerCopy(const Order &order)
{
    replaceOrder(order);
    emit changed();
}

QCoro::Task<DiscountsSheetState::Outcome> DiscountsSheetState::runChange(
    discount_changes::Change change, FailureShown shown)
{
    const QPointer<DiscountsSheetState> self(this);
    // No suspension lies between the caller's last busy test and this line, so two taps cannot
    // both start a change.
    setBusy(true);
    Outcome outcome;
    std::exception_ptr failure;
    try {
        outcome.answer = co_await discount_changes::withCartStatus(m_services, m_order, change);
    } catch (...) {
        // Kept for later, so that the check for a destroyed object comes before any handling that
        // touches members.
        failure = std::current_exception();
    }
    if (!self) {
        co_return outcome;
    }
    if (outcome.answer) {
        replaceOrder(*outcome.answer);
        setBusy(false);
        co_return outcome;
    }

    std::exception_ptr cause = failure;
    try {
        // Thrown again to learn its type. DiscountChangeFailed brings the underlying cause and
        // perhaps a newer order; any other exception is its own cause and leaves the order as it
        // was.
        std::rethrow_exception(failure);
    } catch (const DiscountChangeFailed &e) {
        cause = e.cause();
        if (e.latest()) {
            replaceOrder(*e.latest());
            // Set only together with a copy, because applyCoupon then looks for its code in the
            // order that was read.
            outcome.readAfterSilence = e.outcomeUnknown();
        }
    } catch (...) { }
    utils::logError(cause);
    const QString text = humanizeError(cause);
    if (shown == FailureShown::couponError) {
        m_error = text;
    } else if (!text.isEmpty()) {
        emit errorToast(text);
    }
    // Comes last, since its changed() is what shows the new order and the coupon error.
    setBusy(false);
    co_return outcome;
}

QCoro::Task<void> DiscountsSheetState::applyTemplate(QString templateId)
{
    if (m_busy || !m_services.orderCache) {
        co_return;
    }
    std::optional<DiscountTemplate> chosen;
    if (m_services.config) {
        // Looked up again by id, so a tile whose template has since left the config does nothing.
        for (const DiscountTemplate &t : m_services.config->discountTemplates()) {
            if (t.id == templateId
                && (t.pricingType == discount_texts::kPercentageOff
                    || t.pricingType == discount_texts::kPriceOff)) {
                chosen = t;
                break;
            }
        }
    }
    if (!chosen) {
        co_return;
    }
    const QPointer<DiscountsSheetState> self(this);
    if (chosen->pinRequired) {
        const auto guard = m_services.requireManagerAuth;
        const QString reason = QStringLiteral("Apply \"%1\"").arg(chosen->name);
        // Without a guard the answer is no: a template that needs a PIN is then never applied.
        const bool allowed = guard ? co_await guard(reason) : false;
        // Another change may have started while the prompt was open, so busy is tested a second
        // time.
        if (!self || !allowed || m_busy) {
            co_return;
        }
    }
    ManualDiscountRequest body;
    body.withPricingType(chosen->pricingType)
        .withPricingValue(discount_texts::valueText(chosen->pricingValue))
        .withDescription(chosen->name);
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    const QString orderId = m_order.id;
    // A function rather than a task, because a QCoro task starts running as soon as it is created;
    // the request begins only when the wrapper calls this. It captures copies and not this object.
    const discount_changes::Change change
        = [cache, orderId, body]() { return cache->applyDiscount(orderId, body); };
    co_await runChange(change, FailureShown::toast);
}

QCoro::Task<void> DiscountsSheetState::applyCoupon()
{
    const QString code = m_coupon.trimmed();
    if (code.isEmpty() || m_busy || !m_services.carts) {
        co_return;
    }
    const QPointer<DiscountsSheetState> self(this);
    m_error.reset();
    const DiscountServices services = m_services;
    const QString orderId = m_order.id;
    const discount_changes::Change change
        = [services, orderId, code]() { return patchCoupon(services, orderId, code); };
    const Outcome outcome = co_await runChange(change, FailureShown::couponError);
    // After a plain failure the order says nothing new about the code, so the error text set by
    // runChange stands.
    if (!self || (!outcome.answer && !outcome.readAfterSilence)) {
        co_return;
    }
    // The order decides, not the success of the call. If no answer came but the order read
    // afterwards carries the code, the coupon did go through, and the error is cleared with the
    // field. If it lacks the code, the error from runChange stays.
    if (carriesCoupon(m_order, code)) {
        m_coupon.clear();
        m_error.reset();
    } else if (outcome.answer) {
        m_error = discount_texts::couponNotApplied(code);
    }
    emit changed();
}

QCoro::Task<void> DiscountsSheetState::removeCoupon()
{
    if (m_busy || !m_services.carts) {
        co_return;
    }
    const DiscountServices services = m_services;
    const QString orderId = m_order.id;
    // The same request as applyCoupon makes, with QString() in place of the code.
    const discount_changes::Change change
        = [services, orderId]() { return patchCoupon(services, orderId, QString()); };
    co_await runChange(change, FailureShown::toast);
}

QCoro::Task<void> DiscountsSheetState::removeManualDiscount()
{
    if (m_busy || !m_services.orderCache) {
        co_return;
    }
    const std::shared_ptr<CacheOrderService> cache = m_services.orderCache;
    const QString orderId = m_order.id;
    const discount_changes::Change change
        = [cache, orderId]() { return cache->removeDiscount(orderId); };
    co_await runChange(change, FailureShown::toast);
}

QCoro::Task<void> DiscountsSheetState::openManualEntry(ManualEntry entry)
{
    if (m_busy || !entry) {
        co_return;
    }
    const QPointer<DiscountsSheetState> self(this);
    const auto guard = m_services.requireManagerAuth;
    const bool allowed = guard ? co_await guard(QStringLiteral("Apply a discount")) : false;
    if (!self || !allowed || m_busy) {
        co_return;
    }
    // The busy flag stays down here, as the dialog makes its own change. A cancelled dialog
    // answers none and leaves the current order alone.
    const std::optional<Order> applied = co_await entry(m_order);
    if (self && applied) {
        adoptServerCopy(*applied);
    }
}
