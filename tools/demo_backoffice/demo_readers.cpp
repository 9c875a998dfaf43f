/*
 * Plays two card readers for the back office. answer() matches a request path to a reader and an
 * action, start() opens a payment and sets a timer, and settle() later declines it or pays it
 * through the Orders callbacks. status() and cancel() work on the same entry in m_current, which
 * holds one payment per reader, keyed by whether it is the Viva one. A payment leaves the running
 * state once, through settle() or cancel(), and stays there until the next start replaces it.
 */
#include "demo_readers.h"

#include "demo_payments.h"

#include <QRegularExpression>
#include <QUrl>

namespace demo {

namespace {

using Json = nlohmann::json;

ReaderAnswer readerRefusal(const char *message, int status)
{
    return { status, Json { { "error", message } } };
}

const char *wiseposActionCode(int outcome)
{
    // Indexed by the numeric value of Outcome, so the order must follow that enum: running,
    // succeeded, failed, cancelled.
    static const char *const codes[] = { "in_progress", "succeeded", "failed", "canceled" };
    return codes[outcome];
}

const char *vivaActionCode(int outcome)
{
    // Same indexing as above; only the spelling of the last code differs.
    static const char *const codes[] = { "in_progress", "succeeded", "failed", "cancelled" };
    return codes[outcome];
}

} // namespace

DemoReaders::DemoReaders(
    Orders orders, std::shared_ptr<Timers> timers, std::chrono::milliseconds approveAfter)
    : m_orders(std::move(orders))
    , m_timers(std::move(timers))
    , m_approveAfter(approveAfter)
{ }

std::optional<ReaderAnswer> DemoReaders::answer(
    const QByteArray &method, const QString &path, const QByteArray &body)
{
    // Anchored at both ends, so longer paths do not match. "viva/terminals/11/sale" splits into
    // "viva/terminals", "11" and "sale".
    static const QRegularExpression address(QStringLiteral(
        "^(stripe/terminal_readers|viva/terminals)/([^/]+)/(collect|sale|status|cancel|timing)$"));
    const QRegularExpressionMatch match = address.match(path);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const bool viva = match.captured(1) == QLatin1String("viva/terminals");
    // Decoded after the split, so an encoded slash in the id cannot shift the path segments.
    const QString reader = QUrl::fromPercentEncoding(match.captured(2).toUtf8());
    const QString action = match.captured(3);
    // Checked before the action and method: an unknown id gets this refusal whatever was asked of
    // it.
    if (reader != QLatin1String(viva ? kVivaTerminal : kWiseposReader)) {
        return readerRefusal("The reader is offline.", 422);
    }
    const bool get = method == "GET";
    if (action == QLatin1String("status")) {
        return get ? std::optional(status(viva)) : std::nullopt;
    }
    if (get) {
        return std::nullopt;
    }
    if (action == QLatin1String("cancel")) {
        return cancel(viva);
    }
    if (action == QLatin1String("timing")) {
        return viva ? std::optional(ReaderAnswer { 200, Json::object() }) : std::nullopt;
    }
    // "sale" belongs to Viva and "collect" to the WisePOS. For "sale" on the WisePOS this compares
    // true with false, so the crossed pair is no reader call.
    if ((action == QLatin1String("sale")) != viva) {
        return std::nullopt;
    }
    return start(viva, body);
}

ReaderAnswer DemoReaders::start(bool viva, const QByteArray &body)
{
    const Json request = Json::parse(body.toStdString(), nullptr, false);
    if (!request.is_object() || !request.contains("order_id") || !request["order_id"].is_string()) {
        return readerRefusal("order_id is missing", 422);
    }
    const QString orderId = QString::fromStdString(request["order_id"].get<std::string>());
    const std::optional<qint64> due = m_orders.due(orderId);
    if (!due) {
        return readerRefusal("Order not found", 404);
    }
    // Only a running payment blocks the reader; a finished one is overwritten below.
    const auto running = m_current.find(viva);
    if (running != m_current.end() && running->second.outcome == Outcome::running) {
        return readerRefusal("The reader is busy with another payment.", 409);
    }
    // Without an amount the whole balance is charged. With 1250 pence due, 1250 passes and 1251 is
    // refused; an order with nothing due is refused too.
    const std::optional<qint64> pence
        = request.contains("amount") ? paymentPence(request["amount"]) : due;
    if (!pence || *pence <= 0 || *pence > *due) {
        return readerRefusal("The amount is not owed on this order.", 422);
    }
    Payment &payment = m_current[viva];
    // Clears the outcome and the timer handle left by the reader's previous payment.
    payment = Payment {};
    payment.orderId = orderId;
    payment.pence = *pence;
    // Both readers share the counter, so a WisePOS payment followed by a Viva one gives
    // "pi_demo_1" and "s_demo_2".
    payment.reference = QStringLiteral("%1_demo_%2")
                            .arg(viva ? QStringLiteral("s") : QStringLiteral("pi"))
                            .arg(++m_started);
    // An amount ending in .02 is never answered: the customer walked away.
    if (*pence % 100 != 2) {
        payment.approval = m_timers->after(m_approveAfter, [this, viva] { settle(viva); });
    }
    if (viva) {
        return { 200,
            Json { { "data",
                { { "session_id", payment.reference.toStdString() },
                    { "action_status", "in_progress" } } } } };
    }
    return { 200,
        Json { { "data",
            { { "payment_intent_id", payment.reference.toStdString() },
                { "action_status", "in_progress" } } } } };
}

void DemoReaders::settle(bool viva)
{
    Payment &payment = m_current[viva];
    // Keeps a payment that was cancelled in the meantime from being paid on the order.
    if (payment.outcome != Outcome::running) {
        return;
    }
    // An amount ending in .01 is declined by the card's bank.
    if (payment.pence % 100 == 1) {
        payment.outcome = Outcome::failed;
        return;
    }
    const Json card = { { "card_brand", "visa" }, { "card_last4", "4242" },
        { "remote_charge_id", ("ch_" + payment.reference).toStdString() } };
    // A payment the shop refuses ends as failed as well, and status() reports it with the same
    // message as a card decline.
    payment.outcome
        = m_orders.pay(payment.orderId, payment.pence, card) ? Outcome::succeeded : Outcome::failed;
}

ReaderAnswer DemoReaders::cancel(bool viva)
{
    const auto found = m_current.find(viva);
    // With nothing running the answer is still 200, and a finished payment keeps its outcome.
    if (found != m_current.end() && found->second.outcome == Outcome::running) {
        found->second.outcome = Outcome::cancelled;
        found->second.approval.reset();
    }
    return { 200, Json::object() };
}

ReaderAnswer DemoReaders::status(bool viva) const
{
    const auto found = m_current.find(viva);
    if (found == m_current.end()) {
        return { 200, Json { { "data", Json::object() } } };
    }
    const Payment &payment = found->second;
    const int outcome = static_cast<int>(payment.outcome);
    const std::string orderId = payment.orderId.toStdString();
    // Read from the order at each call, not stored with the payment, so the answer shows the
    // order's present state.
    const std::string paid = m_orders.paymentStatus(payment.orderId).toStdString();
    Json data;
    if (viva) {
        // Sent in pounds, so 1250 pence becomes 12.5; an order that is no longer known gives null.
        const std::optional<qint64> due = m_orders.due(payment.orderId);
        data = { { "session_id", payment.reference.toStdString() },
            { "action_status", vivaActionCode(outcome) },
            { "order",
                { { "id", orderId }, { "payment_status", paid },
                    { "payment_due", due ? Json(double(*due) / 100) : Json() } } } };
        if (payment.outcome == Outcome::failed) {
            data["failure_message"] = "The card was declined.";
        }
    } else {
        // Running and failed payments share "requires_payment_method" here; the action status is
        // what tells them apart.
        const char *intent = payment.outcome == Outcome::succeeded ? "succeeded"
            : payment.outcome == Outcome::cancelled                ? "canceled"
                                                                   : "requires_payment_method";
        data = { { "action", { { "status", wiseposActionCode(outcome) } } },
            { "payment_intent",
                { { "id", payment.reference.toStdString() }, { "status", intent } } },
            { "order", { { "id", orderId }, { "payment_status", paid } } } };
        if (payment.outcome == Outcome::failed) {
            data["action"]["failure_message"] = "The card was declined.";
        }
    }
    return { 200, Json { { "data", data } } };
}

} // namespace demo
