// The order hub's refunds and manual reprints.
#include "pages/order_hub/model/order_hub_page_state.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "peripheral/printer_service.h"
#include "server/app_http_exception.h"
#include "server/dto/refund_result.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "server/order_service.h"
#include "services/terminal_settings_safety.h"
#include "services/unknown_outcome_store.h"
#include "utils/await_within.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QDateTime>
#include <QScopeGuard>

namespace {

// Eight seconds, in place of the tone's own time, for refund notices that staff have to read and
// act on, such as checking the order before another try.
constexpr std::chrono::milliseconds kRefundOutcomeTime { 8000 };
// Ten seconds for the kitchen and label reprint notices, which can ask staff to go and look at
// what came out of the printers.
constexpr std::chrono::milliseconds kReprintNoticeTime { 10000 };

const QString kRefundAboveNetPaid
    = QStringLiteral("Refund amount is more than was paid on this order.");
// Used both as the log message and as the notice, so the two carry the same wording.
const QString kLabelsNotConfirmed
    = QStringLiteral("Labels were not confirmed complete. Check printer settings and printed "
                     "labels before reprinting; some labels may already have printed.");

// Only a paid or partly refunded order can be refunded. A payment status that is missing or not
// recognised gives an empty optional, which equals neither value, so such an order is refused.
bool refundable(const Order &order)
{
    const std::optional<PaymentStatus> s = knownValue(order.paymentStatus);
    return s == PaymentStatus::paid || s == PaymentStatus::partiallyRefunded;
}

// The order's leg paid with the method, for its name; none when no leg used it.
std::optional<Payment> legOf(const Order &order, qint64 paymentMethodId)
{
    // A missing payment list counts as an empty one. value_or returns a copy that lives as long as
    // the loop, so the leg found is returned by value, never by reference.
    for (const Payment &p : order.orderPayments.value_or(QList<Payment>())) {
        // Refunds are legs with a negative amount, so the test for a positive one keeps the search
        // to payments. With several payments by one method, the first in the order's list is
        // taken.
        if (p.paymentMethod && p.paymentMethod->methodId == paymentMethodId && p.amount > 0) {
            return p;
        }
    }
    return std::nullopt;
}

// The refund legs of the order like the one asked for: the method and amount.
qint64 refundLegsLike(const Order &order, qint64 paymentMethodId, MinorUnits amount)
{
    // Refund legs carry the negated amount: for a refund of 500 minor units the loop counts legs
    // of the method at -500, while a payment of 500 or a refund of 300 is passed over. The count
    // matters only when compared with an earlier one, as a single match may be an older refund of
    // the same size.
    qint64 n = 0;
    for (const Payment &p : order.orderPayments.value_or(QList<Payment>())) {
        if (p.paymentMethod && p.paymentMethod->methodId == paymentMethodId
            && money::fromDecimal(p.amount) == -amount) {
            ++n;
        }
    }
    return n;
}

// A refund's tender as kept with its attempt: "<method id> <charge id>".
qint64 keptMethod(const UnknownOutcome &attempt)
{
    // The tender "12 abc" gives 12. Text that is not a number gives 0, as toLongLong does on
    // failure.
    return attempt.tender.section(QLatin1Char(' '), 0, 0).toLongLong();
}

// Takes all that follows the first space, so a charge id with spaces in it would come back whole.
// refundOrder writes "12 " when there is no charge, which leaves an empty rest here and so no
// charge id.
std::optional<QString> keptCharge(const UnknownOutcome &attempt)
{
    const QString charge = attempt.tender.section(QLatin1Char(' '), 1);
    return charge.isEmpty() ? std::nullopt : std::optional<QString>(charge);
}

// What staff are told of a refund the server may have made, naming its tender.
QString refundUnknownText(const Order &order, const HubRefundChoice &choice, const QString &amount)
{
    const QString head
        = QStringLiteral("Refund status unknown for order #%1 \u2014 ").arg(order.orderId);
    const QString tail = QStringLiteral(" Check the order before trying again.");
    const std::optional<Payment> leg = legOf(order, choice.paymentMethodId);
    // The choice's own flags are enough for the card wording; the leg is looked at as well because
    // a card payment can be neither Stripe nor Viva.
    if (choice.isStripe || choice.isViva || (leg && leg->isCard())) {
        return head + QStringLiteral("%1 may have been refunded to the card.").arg(amount) + tail;
    }
    const QString method = leg && leg->paymentMethod ? leg->paymentMethod->paymentName : QString();
    // Without a payment leg of the method, or with a leg that has no name, the text leaves the
    // method out rather than show a gap.
    if (method.isEmpty()) {
        return head + QStringLiteral("a refund of %1 may have been recorded.").arg(amount) + tail;
    }
    // Both values go in with one arg call, so a "%2" inside a method's name would stay as it is
    // and not be taken for the amount's place.
    return head + QStringLiteral("a %1 refund of %2 may have been recorded.").arg(method, amount)
        + tail;
}

// What the order's payment legs still hold: payments less refunds, in minor units.
MinorUnits netPaid(const Order &order)
{
    // Refund legs are negative, so a plain sum gives the net: a payment of 2000 and a refund of
    // -500 leave 1500, and refundOrder then turns down a choice of 1600. Each leg is converted
    // before adding, which keeps the sum in whole minor units.
    MinorUnits sum = 0;
    for (const Payment &p : order.orderPayments.value_or(QList<Payment>())) {
        sum += money::fromDecimal(p.amount);
    }
    return sum;
}

// UTC with milliseconds, so records from terminals in different time zones can be put in order by
// this text.
QString reprintTime()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Falls back to "unknown" at each step that can be missing: no config, no terminal details, or
// details without an id.
QString reprintTerminalId(const std::shared_ptr<AppConfig> &config)
{
    const std::shared_ptr<TerminalDetails> terminal = config ? config->terminalDetails() : nullptr;
    return terminal && terminal->id ? *terminal->id : QStringLiteral("unknown");
}

// Takes the config as an argument, not from the hub, so a reprint that outlives the page can still
// build its records from its ReprintRun. Every key is present each time, with "unknown" for a
// value the order lacks.
QVariantMap reprintAttributes(const std::shared_ptr<AppConfig> &config, const QString &orderId,
    const QString &receiptType, const Order &order)
{
    // "OrderStatus.inKitchen"; a code outside the table as it was sent.
    QString status = QStringLiteral("unknown");
    if (order.orderStatus) {
        const std::optional<OrderStatus> known = knownValue(order.orderStatus);
        status = known ? EnumCodec<OrderStatus>::text(*known)
                       : QStringLiteral("OrderStatus.") + order.orderStatus->code();
    }
    QString weborder = QStringLiteral("unknown");
    // Three outcomes: an order that does not say whether it is a web order is logged as "unknown",
    // not as "false".
    if (order.isWeborder) {
        weborder = *order.isWeborder ? QStringLiteral("true") : QStringLiteral("false");
    }
    return { { QStringLiteral("order_id"), orderId },
        { QStringLiteral("receipt_type"), receiptType },
        { QStringLiteral("print_source"), QStringLiteral("manual") },
        { QStringLiteral("terminal_id"), reprintTerminalId(config) },
        { QStringLiteral("is_weborder"), weborder }, { QStringLiteral("order_status"), status },
        { QStringLiteral("order_source"),
            order.orderSource ? order.orderSource->code : QStringLiteral("unknown") } };
}

} // namespace

void OrderHubPageState::notify(const QString &text, ScreenNotice::Tone tone,
    std::optional<std::chrono::milliseconds> shownFor) const
{
    // Callers that resume after a wait check only that the object still exists; this test is what
    // keeps their notices off a hub that is no longer shown.
    if (!m_mounted) {
        return;
    }
    ScreenNotice notice;
    notice.tone = tone;
    notice.text = text;
    if (!shownFor) {
        m_ui->toastForItsTone(notice);
        return;
    }
    notice.duration = *shownFor;
    m_ui->toast(notice);
}

// --- Refunds ------------------------------------------------------------------------------------

QCoro::Task<void> OrderHubPageState::refundAction(Order order)
{
    // The wait can outlast the page, so the pointer is tested before m_mounted, which is itself a
    // member. The soft refresh follows every normal return of refundOrder, a cancelled PIN
    // included.
    const QPointer<OrderHubPageState> self(this);
    co_await refundOrder(std::move(order));
    if (self && m_mounted) {
        co_await refreshOrderHubData(false);
    }
}

// Runs in a fixed order: PIN, a new read of the order, any earlier refund still in doubt, the
// picker, the amount check, then the money call, the receipt and the refresh. After each wait the
// hub may be gone, so self is tested before any member is touched.
QCoro::Task<void> OrderHubPageState::refundOrder(Order order)
{
    // Taken at the tap, before the PIN is asked: a second tap never starts a second refund.
    if (m_isRefunding || !refundable(order) || !m_ui->canRefund()) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    m_isRefunding = true;
    emit changed();
    // Runs on every way out, exceptions included, so the button cannot stay locked. It captures
    // the guarded pointer because the hub may be destroyed while this coroutine is suspended, and
    // the coroutine's locals are cleaned up later.
    const auto clear = qScopeGuard([self] {
        if (self && self->m_mounted) {
            self->m_isRefunding = false;
            emit self->changed();
        }
    });
    // Held by this frame, so the service stays alive through the waits even if the hub goes. The
    // screen port can be a plain pointer because it outlives the hub.
    const std::shared_ptr<OrderService> orders = m_services.orders;
    OrderHubUi *const ui = m_ui;
    const QString orderId = order.id;
    // What staff are told should the refund's outcome be unknown: set once it is chosen.
    QString unknownText = QStringLiteral("Refund status unknown \u2014 check the order before "
                                         "trying again.");
    // Whether the refund went to the server: a failure before it (the order's read) moved no
    // money, so it is a plain failure whatever its kind.
    bool sent = false;
    // The PIN lives only in this frame until the request is built; it is never logged or kept.
    std::optional<QString> pin = co_await ui->requireManagerPin();
    if (!pin || !self || !m_mounted) {
        co_return;
    }
    try {
        // The tapped order may be out of date. The picker, the net paid check and the count of
        // earlier refund legs all work from this read.
        const Order fresh = co_await orders->getOrder(orderId);
        if (!self || !m_mounted) {
            co_return;
        }
        // Comes before the picker so that a refund already made, but never answered, is noticed
        // before staff choose another one.
        const bool goOn = co_await settleLostRefund(fresh);
        if (!self || !m_mounted) {
            co_return;
        }
        // Either the lost refund was found on the order or staff have just been warned about it.
        // In both cases the screen reloads and this tap ends without a new refund.
        if (!goOn) {
            invalidateOrder(orderId);
            runDetached(refreshOrderHubData(true));
            co_return;
        }
        const std::optional<HubRefundChoice> choice = co_await ui->pickRefund(fresh);
        if (!choice || !self || !m_mounted) {
            co_return;
        }
        // Built now because the order and the choice are local to the try block, and the catch
        // block below needs this text too.
        unknownText
            = refundUnknownText(fresh, *choice, money::format(currencySymbol(), choice->total));
        // Checked again before money moves, whatever the picker allowed.
        if (choice->total <= 0 || choice->total > netPaid(fresh)) {
            notify(
                QStringLiteral("Refund failed: ") + kRefundAboveNetPaid, ScreenNotice::Tone::error);
            co_return;
        }
        if (choice->isViva) {
            // Set before the call, so an exception thrown during the terminal's refund is judged
            // by its outcome and not taken for a failure that moved no money.
            sent = true;
            const bool refunded = co_await refundOnViva(fresh, *choice, *pin);
            pin.reset();
            if (!self) {
                co_return;
            }
            // refundOnViva has already told staff how it ended, so this only reloads the order and
            // the list. No attempt is kept in the store on this branch.
            if (!refunded) {
                invalidateOrder(orderId);
                runDetached(refreshOrderHubData(true));
                co_return;
            }
        } else {
            // Noted before it goes: a lost answer stands for the order until a read settles it,
            // and a retry of the same refund sends the same request id.
            const std::shared_ptr<UnknownOutcomeStore> outcomes = refundOutcomes();
            UnknownOutcome call;
            call.kind = UnknownOutcome::kRefund;
            call.subjectId = orderId;
            call.tender = QStringLiteral("%1 %2")
                              .arg(choice->paymentMethodId)
                              .arg(choice->chargeId.value_or(QString()));
            call.amount = choice->total;
            // The net paid before the refund goes, taken from the same read as the leg count
            // below.
            call.before = netPaid(fresh);
            // What shows this refund made on a later read: one more refund leg like it.
            call.keyed = refundLegsLike(fresh, choice->paymentMethodId, choice->total);
            // Asked for once the fields above are filled, since the call itself is what the store
            // is given to find the id by. Example for the count: with one 500 refund by this
            // method already on the order, keyed is 1, and a later read must show two such legs
            // before this refund counts as made.
            call.requestId = outcomes->requestIdFor(call);
            if (!outcomes->keep(call)) {
                ScreenQuestion question;
                question.title = QStringLiteral("This till cannot note this refund");
                question.body = QStringLiteral("If its answer is lost, the till will not remember "
                                               "it after a restart: check the order before "
                                               "refunding again.");
                question.confirmLabel = QStringLiteral("Refund anyway");
                const bool anyway = co_await ui->confirm(question);
                if (!anyway || !self || !m_mounted) {
                    // Nothing has been sent yet, so the attempt is dropped; left standing, it
                    // would raise a warning about a refund that never went. The store is held
                    // locally, so this works with the hub gone.
                    outcomes->settle(call.kind, orderId);
                    co_return;
                }
            }
            // A QCoro task starts when it is created, not when it is awaited, so the request is
            // already on its way here. That is why the PIN is dropped and sent is set before the
            // wait begins.
            QCoro::Task<Order> request
                = orders->refund(orderId.toLongLong(), choice->paymentMethodId,
                    money::toWire(choice->total), choice->chargeId, *pin, call.requestId);
            pin.reset();
            sent = true;
            std::exception_ptr failure;
            bool answered = false;
            try {
                // Waited for as long as any change of the hub: the refund goes on by itself, and
                // its attempt stands until a read shows it.
                const std::optional<Order> refunded
                    = co_await utils::valueWithin(std::move(request), m_services.statusChangeLimit);
                answered = refunded.has_value();
            } catch (...) {
                // Held back instead of leaving the block at once, so that the kept attempt can be
                // settled or left standing before the error travels on.
                failure = std::current_exception();
            }
            // The attempt is settled when the outcome is known: an answer in time, or a failure
            // that callOutcome does not class as unknown. A timeout (no failure, not answered) and
            // an unknown failure both leave it standing for settleLostRefund or
            // settleRefundsFoundInList.
            if (failure ? callOutcome(failure) != CallOutcome::unknown : answered) {
                outcomes->settle(call.kind, orderId);
            }
            if (failure) {
                // Goes to the outer catch, which chooses between the "status unknown" warning and
                // a plain failure.
                std::rethrow_exception(failure);
            }
            // Only the object's existence is tested here, not m_mounted: a hub that still exists
            // but is no longer shown goes on to the receipt, and notify stays silent by itself.
            if (!self) {
                co_return;
            }
            // No value within the limit is not a refusal. Staff get the warning, no receipt
            // prints, and the attempt stays in the store.
            if (!answered) {
                qCWarning(lcOrders).noquote()
                    << QStringLiteral("[Refund] No answer to the refund of order %1 in time")
                           .arg(orderId);
                invalidateOrder(orderId);
                runDetached(refreshOrderHubData(true));
                notify(unknownText, ScreenNotice::Tone::warning, kRefundOutcomeTime);
                co_return;
            }
        }
        // Has its own handlers because the money has already moved: a printer fault reaching the
        // outer catch would be told to staff as "Refund failed" and invite a second refund.
        try {
            co_await ui->printRefundReceipt(fresh, *choice);
        } catch (const std::exception &e) {
            qCWarning(lcOrders).noquote()
                << QStringLiteral("[Refund] Failed to print refund receipt: ")
                    + QString::fromUtf8(e.what());
        } catch (...) {
            qCWarning(lcOrders).noquote()
                << QStringLiteral("[Refund] Failed to print refund receipt: unknown error");
        }
        if (!self) {
            co_return;
        }
        invalidateOrder(orderId);
        runDetached(refreshOrderHubData(true));
        const QString amount = money::format(currencySymbol(), choice->total);
        notify(choice->isStripe || choice->isViva
                ? QStringLiteral("Refunded %1 to the customer's card").arg(amount)
                : QStringLiteral("Refund of %1 recorded").arg(amount),
            ScreenNotice::Tone::success);
    } catch (...) {
        // An exception can arrive before either branch has dropped the PIN, for example from the
        // order's read.
        pin.reset();
        const std::exception_ptr error = std::current_exception();
        // The log's own toast is turned off because the notices below already tell staff.
        utils::logError(error, utils::LogErrorOptions().withoutToast());
        if (!self) {
            co_return;
        }
        // Both parts are needed. An unknown failure while reading the order has sent still false
        // and falls through to the plain message, as does a refund the server clearly refused.
        if (sent && callOutcome(error) == CallOutcome::unknown) {
            // The refund may have gone through: read the order again before anyone retries.
            invalidateOrder(orderId);
            runDetached(refreshOrderHubData(true));
            notify(unknownText, ScreenNotice::Tone::warning, kRefundOutcomeTime);
            co_return;
        }
        notify(QStringLiteral("Refund failed: ") + humanizeError(error), ScreenNotice::Tone::error);
    }
}

std::shared_ptr<UnknownOutcomeStore> OrderHubPageState::refundOutcomes()
{
    // Made on first use and then shared by all the refund methods of this hub. Without a config or
    // its preferences, the attempts go to a store in memory that nothing else holds, so they last
    // no longer than this object.
    if (!m_refundOutcomes) {
        std::shared_ptr<PreferencesStore> preferences
            = m_services.config ? m_services.config->preferences() : nullptr;
        if (!preferences) {
            preferences = std::make_shared<MemoryPreferencesStore>();
        }
        m_refundOutcomes = std::make_shared<UnknownOutcomeStore>(std::move(preferences));
    }
    return m_refundOutcomes;
}

// True lets refundOrder go on to the picker; false ends that tap. With no standing attempt for the
// order there is nothing to settle.
QCoro::Task<bool> OrderHubPageState::settleLostRefund(Order fresh)
{
    const std::shared_ptr<UnknownOutcomeStore> outcomes = refundOutcomes();
    const std::optional<UnknownOutcome> standing
        = outcomes->find(UnknownOutcome::kRefund, fresh.id);
    if (!standing) {
        co_return true;
    }
    const QString amount = money::format(currencySymbol(), standing->amount);
    // Compares against the count kept before the refund went: keyed 1 and two matching legs now
    // means it was made, while one matching leg leaves it in doubt.
    if (refundLegsLike(fresh, keptMethod(*standing), standing->amount) > standing->keyed) {
        outcomes->settle(UnknownOutcome::kRefund, fresh.id);
        co_await printFoundRefund(std::move(fresh), *standing);
        co_return false;
    }
    // The warning is tied to the attempt's request id, so a different lost refund gets its own
    // warning. The id is a plain member, so a newly opened hub warns once more.
    if (m_warnedRefund == standing->requestId) {
        co_return true; // staff checked the order and asked again
    }
    m_warnedRefund = standing->requestId;
    notify(QStringLiteral("A refund of %1 may already have been made: check the order. %2 "
                          "Refund again to make it anyway.")
               .arg(amount, unknown_outcome::legsText(fresh, currencySymbol())),
        ScreenNotice::Tone::warning, kRefundOutcomeTime);
    co_return false;
}

void OrderHubPageState::settleRefundsFoundInList()
{
    // A refund under way settles its own attempt from its answer.
    if (m_isRefunding || !m_mounted) {
        return;
    }
    const std::shared_ptr<UnknownOutcomeStore> outcomes = refundOutcomes();
    // Works from the orders already loaded and reads nothing itself. Each match is handled
    // separately, so one pass can settle several orders.
    for (const Order &order : m_orders) {
        const std::optional<UnknownOutcome> standing
            = outcomes->find(UnknownOutcome::kRefund, order.id);
        if (standing
            && refundLegsLike(order, keptMethod(*standing), standing->amount) > standing->keyed) {
            // Settled before its receipt prints, so that another read does not print it again.
            outcomes->settle(UnknownOutcome::kRefund, order.id);
            runDetached(printFoundRefund(order, *standing));
        }
    }
}

// Rebuilds a refund result and choice from the kept attempt, since the ones staff picked are long
// gone, and prints from them. Callers settle the attempt first.
QCoro::Task<void> OrderHubPageState::printFoundRefund(Order order, UnknownOutcome standing)
{
    const QPointer<OrderHubPageState> self(this);
    // The doubt is over, so the id that would let a further refund through without a warning is
    // forgotten.
    m_warnedRefund.clear();
    const QString amount = money::format(currencySymbol(), standing.amount);
    // The refund was made: its receipt, from what was asked for, as after any refund.
    RefundResult made;
    made.total = standing.amount;
    made.paymentMethodId = keptMethod(standing);
    made.chargeId = keptCharge(standing);
    // The attempt holds only ids and the amount; the method's name, the card's description and the
    // Stripe flag come from the order's payment leg. Without such a leg they keep their defaults
    // and the receipt is still tried.
    if (const std::optional<Payment> leg = legOf(order, made.paymentMethodId)) {
        made.isStripe = leg->isStripeLeg();
        made.methodName = leg->paymentMethod ? leg->paymentMethod->paymentName : QString();
        if (leg->isCard()) {
            made.legLabel = leg->cardDescription().value_or(QString());
        }
    }
    // isViva is not set, as refundOrder keeps attempts only for refunds that do not go through
    // Viva.
    HubRefundChoice choice;
    choice.total = made.total;
    choice.paymentMethodId = made.paymentMethodId;
    choice.chargeId = made.chargeId;
    choice.isStripe = made.isStripe;
    choice.pickerAnswer = made;
    // Copied out of the hub because the hub may be gone by the time the print ends.
    OrderHubUi *const ui = m_ui;
    try {
        co_await ui->printRefundReceipt(std::move(order), choice);
    } catch (...) {
        // A failed print is only logged, so staff are still told below that the refund was made.
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
    if (self) {
        notify(
            QStringLiteral("The refund of %1 whose answer was lost is on the order.").arg(amount),
            ScreenNotice::Tone::success, kRefundOutcomeTime);
    }
}

QCoro::Task<bool> OrderHubPageState::refundOnViva(
    Order order, HubRefundChoice choice, QString managerPin)
{
    const QPointer<OrderHubPageState> self(this);
    QCoro::Task<VivaRefundStart> starting = m_ui->startVivaRefund(
        order.id, choice.chargeId, choice.paymentMethodId, managerPin, choice.total);
    managerPin.clear();
    const VivaRefundStart start = co_await std::move(starting);
    // The hub went away while the refund was being started, so there is no screen left to show its
    // progress on.
    if (!self || !m_mounted) {
        co_return false;
    }
    const HubVivaRefundEnd end
        = co_await m_ui->showVivaRefund(money::format(currencySymbol(), choice.total), start);
    if (end.outcome == HubVivaRefundOutcome::refunded) {
        co_return true;
    }
    // Both notices are given here, so the caller needs no more than true or false.
    if (self) {
        const QString message = end.message.value_or(QString());
        // An unknown end is a warning to check the order first, as the card may have been
        // refunded; the other ends that are not a refund are shown as errors.
        if (end.outcome == HubVivaRefundOutcome::unknown) {
            notify(QStringLiteral("Refund status unknown: %1 Check the order before trying again.")
                       .arg(message),
                ScreenNotice::Tone::warning, kRefundOutcomeTime);
        } else {
            notify(QStringLiteral("Refund not completed: ") + message, ScreenNotice::Tone::error,
                kRefundOutcomeTime);
        }
    }
    co_return false;
}

// --- Reprints -----------------------------------------------------------------------------------

QCoro::Task<void> OrderHubPageState::printOrder(ReceiptType type, QString orderId)
{
    switch (type) {
    case ReceiptType::customer:
        co_await printCustomer(std::move(orderId));
        break;
    case ReceiptType::dispatch:
        co_await printDispatch(std::move(orderId));
        break;
    case ReceiptType::kitchen:
        co_await printKitchenReceipt(std::move(orderId));
        break;
    case ReceiptType::label:
        co_await printLabelReceipt(std::move(orderId));
        break;
    }
}

QCoro::Task<void> OrderHubPageState::printCustomer(QString orderId)
{
    co_await gatedReprint(std::move(orderId), &OrderHubPageState::printCustomerWithSettings);
}

QCoro::Task<void> OrderHubPageState::printDispatch(QString orderId)
{
    co_await gatedReprint(std::move(orderId), &OrderHubPageState::printDispatchWithSettings);
}

QCoro::Task<void> OrderHubPageState::printKitchenReceipt(QString orderId)
{
    co_await gatedReprint(std::move(orderId), &OrderHubPageState::printKitchenReceiptWithSettings);
}

QCoro::Task<void> OrderHubPageState::printLabelReceipt(QString orderId)
{
    co_await gatedReprint(std::move(orderId), &OrderHubPageState::printLabelReceiptWithSettings);
}

// The shared entry of the four reprints. It runs the given method as one operation of the settings
// gate, and without a config or a printer source it returns before anything is read or logged.
QCoro::Task<void> OrderHubPageState::gatedReprint(
    QString orderId, QCoro::Task<void> (OrderHubPageState::*print)(QString))
{
    if (!m_services.config || !m_services.printer) {
        co_return;
    }
    // Kept in this frame so that the gate belonging to the config survives the page while the
    // operation runs.
    const std::shared_ptr<AppConfig> config = m_services.config;
    const QPointer<OrderHubPageState> self(this);
    // A coroutine lambda reads its captures from the lambda object, so that object has to outlive
    // the run; as a local here it lives until the awaited operation ends. The page is tested
    // inside because it may close before the gate lets the body start.
    auto body = [self, orderId, print]() -> QCoro::Task<void> {
        if (self) {
            co_await (self.data()->*print)(orderId);
        }
    };
    co_await config->settingsSafety().operation(body);
}

QVariantMap OrderHubPageState::manualPrintAttributes(
    const QString &orderId, const QString &receiptType, const Order &order) const
{
    // Same attributes as the reprints log themselves, here with the hub's current config.
    return reprintAttributes(m_services.config, orderId, receiptType, order);
}

QCoro::Task<void> OrderHubPageState::printCustomerWithSettings(QString orderId)
{
    // Everything needed after the first wait is taken now, and no member is used later, so the
    // print and its records carry on if the page closes.
    const ReprintRun run = reprintRun(orderId, QStringLiteral("customer"));
    const Order receipt = co_await run.start(QStringLiteral("customer receipt"));
    const bool printed = co_await run.printer->printCustomer(receipt);
    // The success record is written only when the printer reports the print as done.
    if (printed) {
        run.succeeded(QStringLiteral("Successfully printed customer receipt for order "));
    }
}

QCoro::Task<void> OrderHubPageState::printDispatchWithSettings(QString orderId)
{
    const ReprintRun run = reprintRun(orderId, QStringLiteral("dispatch"));
    const Order receipt = co_await run.start(QStringLiteral("dispatch receipt"));
    const bool printed = co_await run.printer->printDispatch(receipt);
    if (printed) {
        run.succeeded(QStringLiteral("Successfully printed dispatch receipt for order "));
    }
}

QCoro::Task<void> OrderHubPageState::printKitchenReceiptWithSettings(QString orderId)
{
    // Needed only for the notice at the end; the printing and the logging use what run holds.
    const QPointer<OrderHubPageState> self(this);
    const ReprintRun run = reprintRun(orderId, QStringLiteral("kitchen"));
    const Order receipt = co_await run.start(QStringLiteral("kitchen receipt"));
    const KitchenPrintResult result = co_await run.printer->printKitchenWithResult(receipt);
    // Success needs every destination to be dispatched; a partly sent ticket takes the path below
    // with the result's own message.
    if (result.allDispatched()) {
        run.succeeded(
            QStringLiteral("Dispatched kitchen receipt to all routed printers for order "));
        co_return;
    }
    // Something printed or is in doubt: a warning; nothing routed at all: information.
    const QString message = result.operatorMessage();
    // Built from run.config and not through manualPrintAttributes, which would need the hub to be
    // still there.
    const QVariantMap attributes = reprintAttributes(run.config, orderId, run.type, receipt);
    if (result.hasDestinations()) {
        utils::logWarning(message, attributes);
    } else {
        utils::logInfo(message, attributes);
    }
    if (self) {
        notify(message,
            result.hasDestinations() ? ScreenNotice::Tone::warning
                                     : ScreenNotice::Tone::information,
            kReprintNoticeTime);
    }
}

QCoro::Task<void> OrderHubPageState::printLabelReceiptWithSettings(QString orderId)
{
    const QPointer<OrderHubPageState> self(this);
    const ReprintRun run = reprintRun(orderId, QStringLiteral("label"));
    const Order receipt = co_await run.start(QStringLiteral("label"));
    const bool printed = co_await run.printer->printLabel(receipt);
    if (printed) {
        run.succeeded(QStringLiteral("Dispatched all labels for order "));
        co_return;
    }
    utils::logWarning(
        kLabelsNotConfirmed, reprintAttributes(run.config, orderId, run.type, receipt));
    // The warning is logged whether or not the hub is still there; only the notice depends on it.
    if (self) {
        notify(kLabelsNotConfirmed, ScreenNotice::Tone::warning, kReprintNoticeTime);
    }
}

OrderHubPageState::ReprintRun OrderHubPageState::reprintRun(
    const QString &orderId, const QString &type) const
{
    // The values follow the order of ReprintRun's fields, so a new field has to be added at the
    // same place in both. The printer is obtained anew for each reprint, after gatedReprint has
    // made sure there is a source for it.
    return { orderId, type, m_services.config, m_services.orders, m_services.printer() };
}

QCoro::Task<Order> OrderHubPageState::ReprintRun::start(QString document) const
{
    // A coroutine member keeps only a pointer to its object, so it works on its own copy, which
    // stays valid across the wait.
    const ReprintRun run = *this;
    // The fetch comes first because the start record needs the order's status and source. If it
    // fails, the exception leaves the reprint with neither a start record nor a print.
    Order receipt = co_await run.orders->getReceipt(run.orderId);
    QVariantMap attributes = reprintAttributes(run.config, run.orderId, run.type, receipt);
    attributes.insert(QStringLiteral("initiated_time"), reprintTime());
    utils::logInfo(
        QStringLiteral("Manual %1 print initiated for order %2").arg(document, run.orderId),
        attributes);
    co_return receipt;
}

void OrderHubPageState::ReprintRun::succeeded(const QString &message) const
{
    // The order id is added straight onto the message, so callers end theirs with a space: "...
    // for order " and the id.
    utils::logSuccess(message + orderId,
        { { QStringLiteral("order_id"), orderId }, { QStringLiteral("receipt_type"), type },
            { QStringLiteral("print_source"), QStringLiteral("manual") },
            { QStringLiteral("terminal_id"), reprintTerminalId(config) },
            { QStringLiteral("print_time"), reprintTime() } });
}
