#pragma once

#include "demo_payments.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace demo {

class DemoMenu;

// Refunds as the back office takes them: a negative payment on a paid order, allowed only with a
// manager's PIN ("user_pin") and never beyond what the order still holds. A cash or card leg is
// refunded at once (the order turns "refunded" or "partially_refunded"); a Viva leg answers with
// the Viva refund session it started, which the terminal's status reports succeeded 3 s later.
class DemoRefunds
{
public:
    static inline const QString kVivaTerminal = QStringLiteral("16009876");

    // Paid orders of the menu's products to refund, by id: cash, a Stripe card charge and a Viva
    // card charge.
    std::vector<std::pair<QString, nlohmann::json>> paidOrders(const DemoMenu &menu) const;

    // The answer to a payment with a negative amount; none for any other payment.
    std::optional<PaymentAnswer> record(
        nlohmann::json &order, const QByteArray &body, const QStringList &managerPins);
    // The Viva terminal's status or cancel ("viva/terminals/<id>/status" or ".../cancel",
    // relative to the API root); none for any other request.
    std::optional<PaymentAnswer> terminal(const QByteArray &method, const QString &path);

private:
    struct Session
    {
        nlohmann::json *order;
        nlohmann::json leg; // the refund leg, added once the terminal reports success
        QElapsedTimer started;
        QString status = QStringLiteral("in_progress");
    };

    nlohmann::json addLeg(nlohmann::json &order, nlohmann::json leg) const;

    std::map<QString, Session> m_sessions;
    QString m_current; // the session the terminal runs
    int m_nextRefund = 900;
};

} // namespace demo
