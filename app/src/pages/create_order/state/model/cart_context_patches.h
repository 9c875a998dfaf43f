#pragma once

#include "server/app_http_exception.h"
#include "server/dto/customer.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/order.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

class CartService;

// The failure of a delivery patch whose customer has no address to deliver to; staff are shown
// its sentence.
class NoDeliveryAddressError : public AppHttpException
{
public:
    NoDeliveryAddressError();
};

// The cart's own fields (type, customer, due time, address, table, source) are set with one patch
// each; every function answers with the updated cart. A due time goes out as "due_time", none
// as "due_asap"; a source code only when there is one.
namespace cart_context {

// The address a delivery goes to: among the addresses with a first line and a postcode (after
// trimming), the first "home" one, else the first; none when there is no such address.
std::optional<Address> deliveryAddress(const Customer &customer);

// Collection: customer, type, due time, source. Delivery adds the customer's delivery address and
// throws NoDeliveryAddressError, sending nothing, when there is none.
QCoro::Task<Order> setDeliveryOrCollectionTypeAndCustomer(CartService &carts, QString cartId,
    Customer customer, OrderType orderType, std::optional<QDateTime> dueTime,
    std::optional<QString> orderSourceCode);
// A table order: type, table (may be none), due time, source.
QCoro::Task<Order> setTableTypeAndTable(CartService &carts, std::optional<QDateTime> dueTime,
    QString cartId, std::optional<QString> orderSourceCode, std::optional<QString> tableId);
// Any other type: type, due time, source.
QCoro::Task<Order> setOtherType(CartService &carts, QString cartId, OrderType orderType,
    std::optional<QDateTime> dueTime, std::optional<QString> orderSourceCode);
// Delivery or collection with a customer, else a table order, gets its patch; anything else
// answers the order unchanged.
QCoro::Task<Order> attachOrderContext(CartService &carts, Order order,
    std::optional<Customer> customer, std::optional<QDateTime> dueTime, OrderType orderType,
    std::optional<QString> orderSourceCode, std::optional<QString> tableId);

} // namespace cart_context
