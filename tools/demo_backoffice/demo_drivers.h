#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace demo {

class DemoPayments;

struct DriversAnswer
{
    int status = 200;
    nlohmann::json body;
};

// The shop's drivers, their shifts and the delivery groups: one driver not started, one on shift
// with two of the shop's orders not yet paid in (one handed over, one on its way), one whose shift
// ended, two coloured groups waiting in the restaurant and one out with a driver. Shifts start and
// end, groups are made and changed, and a bulk cash payment pays the orders (a cash leg each),
// hands over those still on their way and takes them off the driver's unpaid orders and total. An
// order is in one group at most: a group made or changed with an order takes it out of the group it
// was in, and an order given to a driver goes back to waiting for one when it joins a group without
// a driver. A driver is known to an order only through its group, so a driver given to an order
// outside any group gets a group of its own. A driver's deliveries are counted from the orders of
// their groups.
class DemoDrivers
{
public:
    DemoDrivers();

    // The answer to a request under the API root (relative path, query apart), or none when it
    // is not a drivers call. `orders` are the shop's orders by id; a driver given to one, or a
    // payment, changes it there too.
    std::optional<DriversAnswer> answer(const QByteArray &method, const QString &path,
        const QByteArray &body, std::map<QString, nlohmann::json> &orders, DemoPayments &payments);
    bool knowsDriver(qint64 userId) const;
    // Gives the order to the driver: the group that holds it goes with that driver; an order in
    // no group gets a new group of its own. The driver must be known.
    void assignDriver(qint64 orderId, qint64 userId);
    // The reference to the delivery group that holds the order, with the group and its driver
    // added to `included`; null when no group holds it.
    nlohmann::json groupLink(qint64 orderId, nlohmann::json &included) const;
    // The ids of the orders the drivers on shift have not paid in yet.
    std::vector<QString> unpaidShiftOrders() const;

    // What a later start takes up with restore(): drivers, shifts and groups as they stand.
    nlohmann::json state() const;
    // Takes up what state() kept; leaves the seeded drivers when `kept` is not such a record.
    void restore(const nlohmann::json &kept);

private:
    struct Shift
    {
        std::string id;
        std::string userId;
        std::string start;
        std::optional<std::string> end;
        qint64 floatPence = 0;
        std::vector<std::string> unpaid; // the shop's order ids
    };
    struct Driver
    {
        std::string id;
        std::string name;
        std::optional<std::string> shiftId;
        qint64 completed = 0;
    };
    struct Group
    {
        std::string id;
        std::optional<std::string> driverId;
        std::vector<qint64> orderIds;
        std::string color;
        // Made to carry one order's driver: it goes when that order joins another group.
        bool ownDriverGroup = false;
    };

    nlohmann::json driversDocument(const std::map<QString, nlohmann::json> &orders) const;
    nlohmann::json shiftResource(const Shift &shift, nlohmann::json &included,
        const std::map<QString, nlohmann::json> &orders) const;
    nlohmann::json groupResource(const Group &group) const;
    Shift *shift(const std::string &id);
    // A new group with the next id and colour.
    Group newGroup();
    // Takes the group's orders out of every other group.
    void claimOrders(const std::string &groupId);
    DriversAnswer bulkPayment(const nlohmann::json &body, std::map<QString, nlohmann::json> &orders,
        DemoPayments &payments);
    // An order given to a driver waits for one again once its group has none.
    void releaseDriverless(const Group &group, std::map<QString, nlohmann::json> &orders) const;

    std::vector<Driver> m_drivers;
    std::map<std::string, Shift> m_shifts;
    std::vector<Group> m_groups;
    int m_nextShift = 910;
    int m_nextGroup = 40;
};

} // namespace demo
