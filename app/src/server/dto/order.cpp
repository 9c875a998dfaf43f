/*
 * Builds an Order from its resource, the included records and, for list pages, the page's links,
 * and derives the contact and brand texts shown for it. Reading fills one local Order from top to
 * bottom; the helpers above fromJson append codes outside the known tables to its unknownCodes as
 * they go, so the order of the reads is the order of that report. The contact and brand methods
 * only look at fields already read.
 */
#include "server/dto/order.h"

#include "server/dto/enums/enum_read.h"
#include "server/json/record_reader.h"

#include <utility>

namespace {

// A missing or null list gives an empty one, so unlike the to-many relationships, removed items
// don't tell "not sent" from "sent empty".
QList<RemovedItem> readRemovedItems(const RecordReader &in)
{
    QList<RemovedItem> out;
    if (const auto list = in.optionalList("removed_items")) {
        out.reserve(list->size());
        for (const JsonValue element : list->elements()) {
            out.append(RemovedItem::fromJson(element));
        }
    }
    return out;
}

// A missing value adds nothing; only a code that was sent and isn't in the table does. Repeats are
// kept: the same unknown code in "order_status" and in the current status entry is listed twice.
template<class E>
void noteUnknown(Order &o, const char *key, const std::optional<EnumValue<E>> &value)
{
    if (value && !value->isKnown()) {
        o.unknownCodes.append(UnknownCode { QLatin1StringView(key), value->code() });
    }
}

// An entry whose status we do not know is left out; its code is kept for the report.
std::optional<OrderStatusButton> readStatusEntry(
    Order &o, const RecordReader &details, const char *key)
{
    const auto entry = details.optionalObject(std::string_view(key));
    if (!entry) {
        return std::nullopt;
    }
    // A failed read gives none without saying which code caused it, so the entry's "status" is
    // read a second time below just for the report.
    std::optional<OrderStatusButton> read = OrderStatusButton::tryFromJson(*entry);
    if (!read) {
        // Reported under "order_status", so the current and next entries can't be told apart from
        // the order's own status by key.
        noteUnknown(o, "order_status",
            EnumValue<OrderStatus>::fromCode(
                RecordReader::forMap(*entry, "order_status_details").optionalText("status")));
    }
    return read;
}

void readStatusDetails(Order &o, const RecordReader &in)
{
    const auto details = in.optionalObject("order_status_details");
    if (!details) {
        return;
    }
    const RecordReader d = RecordReader::forMap(*details, "order_status_details");
    o.currentStatus = readStatusEntry(o, d, "current_status");
    o.nextStatus = readStatusEntry(o, d, "next_status");
}

void noteUnknownCharges(Order &o)
{
    if (!o.charges) {
        return;
    }
    // Walked as a const list: a non-const walk over a copy would copy every charge first.
    for (const Charge &charge : std::as_const(*o.charges)) {
        noteUnknown(o, "charge_type", charge.chargeType);
    }
}

} // namespace

Order Order::fromJson(const Resource &resource, const Included &included, JsonValue links)
{
    const RecordReader in(resource, "order");
    in.requireAttributes();
    in.requireRelationships();
    Order o;
    // -1 marks an order without a number, so check for it before showing or sending orderId.
    o.orderId = in.optionalInteger("order_id").value_or(-1);
    o.orderType = readCodeValue<OrderType>(in, "order_type_code");
    noteUnknown(o, "order_type_code", o.orderType);
    o.notes = in.optionalText("notes");
    o.isWeborder = in.optionalBoolean("is_weborder");
    o.orderStatus = readCodeValue<OrderStatus>(in, "order_status");
    noteUnknown(o, "order_status", o.orderStatus);
    in.expectOptionalText("preparation_status"); // the order does not keep it
    o.discountTotal = in.lenientDecimal("discount_total").value_or(0.0);
    o.dueAsap = in.optionalBoolean("due_asap");
    o.paymentStatus = readCodeValue<PaymentStatus>(in, "payment_status");
    noteUnknown(o, "payment_status", o.paymentStatus);
    o.remoteSystemId = in.optionalText("remote_system_id");
    o.remoteDisplayId = in.optionalText("remote_display_id");
    o.deliveryGroupId = in.optionalInteger("delivery_group_id");
    o.kitchenSendTime = in.lenientDateTime("kitchen_send_time");
    o.dueTime = in.lenientDateTime("due_time");
    o.boostedAt = in.lenientDateTime("boosted_at");
    o.kitchenSentAt = in.lenientDateTime("kitchen_sent_at");
    o.amendedAt = in.lenientDateTime("amended_at");
    o.amendmentCount = in.lenientInteger("amendment_count").value_or(0);
    o.removedItems = readRemovedItems(in);
    o.virtualBrandName = in.optionalText("virtual_brand_name");
    o.virtualBrandLogoUrl = in.optionalText("virtual_brand_logo_url");
    // A missing flag counts as the default brand, and brandLabel() then gives none even if a brand
    // name was sent.
    o.virtualBrandDefault = in.optionalBoolean("virtual_brand_default").value_or(true);
    o.unregisteredCustomer = OrderContact::tryFromJson(in.value("unregistered_customer"));
    // A whole number is taken as the decimal it is: an order must not vanish over 0 against 0.0.
    o.orderTax = in.optionalDecimal("order_tax");
    in.expectOptionalBoolean("redeem_points");
    o.createdAt = in.parsedDateTime("created_at");
    o.subTotal = in.lenientDecimal("sub_total").value_or(0.0);
    o.total = in.lenientDecimal("total").value_or(0.0);
    // Left as none when there is no usable value, whereas the totals around it fall back to 0.0; a
    // caller can thus tell an unknown amount due from nothing due.
    o.paymentDue = in.lenientDecimal("payment_due");
    o.discount = in.lenientDecimal("discount").value_or(0.0);

    o.store = in.sharedToOne<Store>("store", included);
    readStatusDetails(o, in);
    o.completedAt = in.lenientDateTime("completed_at");

    o.orderSource = in.toOne<OrderSource>("order_source", included);
    o.deliveryGroup = in.toOne<DeliveryGroup>("delivery_group", included);
    o.customer = in.sharedToOne<Customer>("customer", included);
    o.address = in.toOne<Address>("address", included);
    o.cartItems = in.toMany<CartItem>("cart_items", included);
    o.discounts = in.toMany<Discount>("discounts", included);
    o.charges = in.toMany<Charge>("charges", included);
    // Has to follow the read of the charges: it walks o.charges and returns at once while that is
    // none.
    noteUnknownCharges(o);
    o.orderPayments = in.toMany<Payment>("order_payments", included);
    o.table = in.toOne<Table>("table", included);

    in.expectOptionalInteger("store_id");
    o.id = in.id();
    // The links come from the surrounding document, not from the resource, which is why they
    // arrive as a separate argument and are absent by default.
    if (!links.isAbsent()) {
        o.next = RecordReader::forMap(links, "links").optionalText("next");
    }
    return o;
}

QString Order::contactName() const
{
    std::optional<QString> first;
    std::optional<QString> last;
    // A customer wins even when both names are missing; the unregistered contact is then not
    // consulted.
    if (customer) {
        first = customer->firstName;
        last = customer->lastName;
    } else if (unregisteredCustomer) {
        first = unregisteredCustomer->firstName;
        last = unregisteredCustomer->lastName;
    }
    // Trimming removes the joining space when a part is missing: "Ann" with no last name gives
    // "Ann", and two missing names give "".
    return (first.value_or(QString()) + QLatin1Char(' ') + last.value_or(QString())).trimmed();
}

QString Order::contactPhone() const
{
    if (customer) {
        // Trimmed before the test, so a mobile made only of spaces counts as missing and the other
        // number is used.
        const QString mobile = customer->mobile.value_or(QString()).trimmed();
        if (!mobile.isEmpty()) {
            return mobile;
        }
        // Ends the search for a known customer, even with an empty result, so a contact's number
        // is never shown as the customer's.
        return customer->other ? customer->other->trimmed() : QString();
    }
    if (unregisteredCustomer && unregisteredCustomer->mobile) {
        return unregisteredCustomer->mobile->trimmed();
    }
    return QString();
}

// The default flag is tested first, so a name sent with a default brand is ignored. A name of only
// spaces gives none rather than an empty label.
std::optional<QString> Order::brandLabel() const
{
    if (virtualBrandDefault || !virtualBrandName) {
        return std::nullopt;
    }
    const QString name = virtualBrandName->trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}
