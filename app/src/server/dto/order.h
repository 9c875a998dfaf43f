#pragma once

#include "server/dto/address.h"
#include "server/dto/cart_item.h"
#include "server/dto/charge.h"
#include "server/dto/customer.h"
#include "server/dto/delivery_group.h"
#include "server/dto/discount.h"
#include "server/dto/enums/enum_value.h"
#include "server/dto/enums/order_status.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/enums/payment_status.h"
#include "server/dto/order_parts.h"
#include "server/dto/order_source.h"
#include "server/dto/payment.h"
#include "server/dto/shared_record.h"
#include "server/dto/store.h"
#include "server/dto/table.h"
#include "server/json/json_value.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Included;
class Resource;

// One order or cart as the server returns it (an "order" resource). A newer state of an order is
// a newer Order; nothing changes one after reading. Money is in the currency's major unit.
//
// To-many relationships distinguish "not sent" (none) from "sent empty" (an empty list);
// references that are not included are left out. To-one relationships that are not included are
// none. A relationship back to a resource already being read (the customer's last order being
// this order, say) counts as not included, so documents that point in circles read. A code we do
// not know is kept as sent and never a reason to drop the order: an order the terminal cannot
// read is an order the shop loses.
class Order
{
public:
    QString id;
    qint64 orderId = -1; // the order number; -1 when absent
    std::optional<qint64> deliveryGroupId;
    std::optional<QString> remoteSystemId;
    std::optional<QString> remoteDisplayId;
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;
    std::optional<EnumValue<OrderType>> orderType;
    std::optional<QString> notes;
    std::optional<EnumValue<PaymentStatus>> paymentStatus;
    std::optional<double> paymentDue;
    std::optional<QDateTime> kitchenSendTime;
    std::optional<EnumValue<OrderStatus>> orderStatus;
    std::optional<QDateTime> dueTime;
    std::optional<QDateTime> boostedAt;
    std::optional<QDateTime> kitchenSentAt;
    std::optional<QDateTime> amendedAt;
    qint64 amendmentCount = 0;
    QList<RemovedItem> removedItems;
    std::optional<QString> virtualBrandName;
    std::optional<QString> virtualBrandLogoUrl;
    bool virtualBrandDefault = true;
    std::optional<double> orderTax;
    double discount = 0;
    double discountTotal = 0;
    double subTotal = 0;
    double total = 0;
    std::optional<OrderStatusButton> currentStatus;
    std::optional<OrderStatusButton> nextStatus;
    std::optional<QList<CartItem>> cartItems;
    std::optional<QList<Discount>> discounts;
    std::optional<QList<Charge>> charges;
    // Shared by the page's orders of the same customer.
    SharedRecord<Customer> customer;
    std::optional<OrderContact> unregisteredCustomer;
    std::optional<OrderSource> orderSource;
    std::optional<DeliveryGroup> deliveryGroup;
    std::optional<Address> address;
    std::optional<QList<Payment>> orderPayments;
    // The page's orders share their store's one record (none when not sent or not included).
    std::shared_ptr<const Store> store;
    std::optional<Table> table;
    std::optional<QString> next; // the next page's link, when read from a list page
    std::optional<bool> dueAsap;
    std::optional<bool> isWeborder;
    // The codes outside their enumeration's table met while reading this order (its type, status
    // and payment status, its status entries, its charges), in reading order, for the service
    // that read it to report; the order keeps each code as sent where it has a field for it.
    QList<UnknownCode> unknownCodes;

    // `links` is the list document's "links" (every order of a page carries the next page's
    // link); leave it out elsewhere.
    static Order fromJson(
        const Resource &resource, const Included &included, JsonValue links = JsonValue());

    // "First Last" of the customer when there is one, else of the unregistered contact; missing
    // parts count as "", the result is trimmed.
    QString contactName() const;
    // The customer's mobile, else their "other" number (never "home"); without a customer, the
    // contact's mobile. Trimmed; "" when there is none.
    QString contactPhone() const;
    // The virtual brand's name, trimmed, when the order is not under the default brand; none when
    // it is, or when the name is absent or blank.
    std::optional<QString> brandLabel() const;
};
