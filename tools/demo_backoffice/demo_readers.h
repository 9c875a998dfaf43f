#pragma once

#include "utils/timers.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace demo {

// An answer to a card reader call: the status and the body.
struct ReaderAnswer
{
    int status = 200;
    nlohmann::json body;
};

// The shop's simulated card readers, as the back office drives them for the terminal: a WisePOS
// reader ("stripe/terminal_readers/<id>/...") and a Viva terminal ("viva/terminals/<id>/...").
// A payment started on one is approved `approveAfter` later and paid on the order with a card
// payment (brand, last four, charge id). Amounts ending in .01 are declined; amounts ending in
// .02 are never answered, so the terminal's own time-outs and cancels can be tried. A cancel
// stops a payment not yet approved.
class DemoReaders
{
public:
    struct Orders
    {
        // The order's balance in pence, or none for an order the shop does not know.
        std::function<std::optional<qint64>(const QString &orderId)> due;
        // Pays the amount on the order by card; false when the shop refused it.
        std::function<bool(const QString &orderId, qint64 pence, const nlohmann::json &card)> pay;
        // "paid" or "unpaid".
        std::function<QString(const QString &orderId)> paymentStatus;
    };

    DemoReaders(Orders orders, std::shared_ptr<Timers> timers,
        std::chrono::milliseconds approveAfter = std::chrono::seconds(3));

    // The WisePOS reader's id and the Viva terminal's id that take payments.
    static constexpr char kWiseposReader[] = "1";
    static constexpr char kVivaTerminal[] = "11";

    // The answer to a request under the API root (relative path), or none when the request is
    // not a call to a simulated reader.
    std::optional<ReaderAnswer> answer(
        const QByteArray &method, const QString &path, const QByteArray &body);

private:
    enum class Outcome { running, succeeded, failed, cancelled };
    struct Payment
    {
        QString orderId;
        qint64 pence = 0;
        QString reference; // the payment intent or the Viva session
        Outcome outcome = Outcome::running;
        Timers::Handle approval;
    };

    ReaderAnswer start(bool viva, const QByteArray &body);
    ReaderAnswer status(bool viva) const;
    ReaderAnswer cancel(bool viva);
    void settle(bool viva);

    Orders m_orders;
    std::shared_ptr<Timers> m_timers;
    std::chrono::milliseconds m_approveAfter;
    // The payment each reader is on (false: WisePOS, true: Viva).
    std::map<bool, Payment> m_current;
    int m_started = 0;
};

} // namespace demo
