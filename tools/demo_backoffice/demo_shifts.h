#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace demo {

// An answer to a shift call: the status and the body.
struct ShiftAnswer
{
    int status = 200;
    nlohmann::json body;
    bool ended = false; // the request ended the open shift
};

// The demo terminal's till shift, kept in memory: none is open until the terminal opens one
// with its float; expenses are added to it and it is ended with the counted cash. Every answer is
// the flat shift the terminal reads, its sales, drawer and takings counted from the orders the
// shop confirmed while it was open.
class DemoShifts
{
public:
    // `terminalId`: the demo terminal's numeric id; a start for another terminal is refused.
    explicit DemoShifts(qint64 terminalId);

    // The answer to a request under the API root ("shifts...", relative path), or none when the
    // request is not a shift call. `orders` are the shop's orders by id as they stand now.
    std::optional<ShiftAnswer> answer(const QByteArray &method, const QString &path,
        const QByteArray &body, const std::map<QString, nlohmann::json> &orders);

    // An order was confirmed: it counts into the open shift, if there is one.
    void orderConfirmed(const QString &orderId);
    bool isOpen() const { return m_open.has_value(); }

    // What a later start of the back office takes up again: the open shift and the numbering.
    nlohmann::json state() const;
    void restore(const nlohmann::json &state);

private:
    struct Shift
    {
        QString id;
        double openingAmount = 0;
        std::string startTime;
        std::optional<std::string> endTime;
        std::optional<double> closingAmount;
        nlohmann::json expenses = nlohmann::json::array();
        std::vector<QString> orderIds;
    };

    ShiftAnswer start(const nlohmann::json &body);
    ShiftAnswer patch(const nlohmann::json &body, const std::map<QString, nlohmann::json> &orders);
    nlohmann::json flat(const Shift &shift, const std::map<QString, nlohmann::json> &orders) const;

    qint64 m_terminalId;
    std::optional<Shift> m_open;
    int m_nextId = 0;
};

} // namespace demo
