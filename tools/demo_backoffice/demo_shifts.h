#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace demo {

// An answer to a shift call: the status and the body.
struct ShiftAnswer
{
    int status = 200;
    nlohmann::json body;
    bool ended = false; // the request ended the open shift
};

// Every payment leg on the shop's orders, as "<order id>/<leg id>": what was there before a change,
// to tell which legs the change added.
std::set<std::string> demoPaymentLegs(const std::map<QString, nlohmann::json> &orders);

// The demo terminal's till shift, kept in memory: none is open until the terminal opens one
// with its float; expenses are added to it and it is ended with the counted cash. It holds the
// money the till took while it was open (payments, refunds and drivers' cash collected, whatever
// order they are on), so every answer is the flat shift the terminal reads: its sales, drawer and
// takings counted from those, with the orders placed before it opened named as adopted.
class DemoShifts
{
public:
    // `terminalId`: the demo terminal's numeric id; a start for another terminal is refused.
    explicit DemoShifts(qint64 terminalId);

    // The answer to a request under the API root ("shifts...", relative path), or none when the
    // request is not a shift call.
    std::optional<ShiftAnswer> answer(
        const QByteArray &method, const QString &path, const QByteArray &body);

    // An order was confirmed: it is the open shift's own order, if one is open (money taken on
    // any other order is counted as an order adopted from before the shift).
    void orderConfirmed(const QString &orderId);
    // The till took money: every payment leg on `orders` that `before` (demoPaymentLegs) did not
    // hold goes into the open shift, if one is open.
    void took(const std::map<QString, nlohmann::json> &orders, const std::set<std::string> &before);
    bool isOpen() const { return m_open.has_value(); }

    // What a later start of the back office takes up again: the open shift and the numbering.
    nlohmann::json state() const;
    void restore(const nlohmann::json &state);

private:
    // One payment leg the till took: a refund is negative.
    struct Taking
    {
        std::string orderId;
        std::string legId;
        qint64 pence = 0;
        std::string type; // its tender's "payment_type"
    };
    struct Shift
    {
        QString id;
        double openingAmount = 0;
        std::string startTime;
        std::optional<std::string> endTime;
        std::optional<double> closingAmount;
        nlohmann::json expenses = nlohmann::json::array();
        std::vector<QString> orderIds; // the orders confirmed while it was open
        std::vector<Taking> takings;
    };

    ShiftAnswer start(const nlohmann::json &body);
    ShiftAnswer patch(const nlohmann::json &body);
    nlohmann::json flat(const Shift &shift) const;

    qint64 m_terminalId;
    std::optional<Shift> m_open;
    int m_nextId = 0;
};

} // namespace demo
