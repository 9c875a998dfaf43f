/*
 * Reads a customer from its resource, writes the customer's attributes as flat JSON and forms a
 * display name. Reading starts with the related addresses and last order, which may be nested
 * records from the included set, and then takes the attributes. Each attribute goes through an
 * optional read, so a sparse customer is still accepted.
 */
#include "server/dto/customer.h"

#include "server/dto/order.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

Customer Customer::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "customer");
    in.requireAttributes();
    in.requireRelationships();
    Customer c;
    c.addresses = in.toMany<Address>("addresses", included);
    // The header only forward-declares Order, which a shared pointer allows and an optional member
    // would not; the full type is needed here to create it. The order is moved into place and is
    // read-only from then on.
    if (auto last = in.toOne<Order>("last_order", included)) {
        c.lastOrder = std::make_shared<const Order>(std::move(*last));
    }
    // A customer may come without an id, which then stays none and is written as null.
    c.id = in.optionalId();
    c.title = in.optionalText("title");
    c.firstName = in.optionalText("first_name");
    c.lastName = in.optionalText("last_name");
    c.companyName = in.optionalText("company_name");
    c.mobile = in.optionalText("mobile");
    c.home = in.optionalText("home");
    c.other = in.optionalText("other");
    c.email = in.optionalText("email");
    c.loyaltyPoints = in.optionalTextForm("loyalty_points");
    c.specialInstructions = in.optionalText("special_instructions");
    c.orders = in.optionalInteger("orders");
    c.emailMarketing = in.optionalBoolean("email_marketing");
    c.smsMarketing = in.optionalBoolean("sms_marketing");
    c.stripeCustomerId = in.optionalText("stripe_customer_id");
    c.lifetimeOrdersCount = in.optionalInteger("lifetime_orders_count");
    c.lifetimeOrdersValue = in.optionalTextForm("lifetime_orders_value");
    c.lifetimeOrdersAverage = in.optionalTextForm("lifetime_orders_average");
    return c;
}

Json Customer::toJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["title"] = jsonText(title);
    out["first_name"] = jsonText(firstName);
    out["last_name"] = jsonText(lastName);
    out["company_name"] = jsonText(companyName);
    out["mobile"] = jsonText(mobile);
    out["home"] = jsonText(home);
    out["other"] = jsonText(other);
    out["email"] = jsonText(email);
    out["loyalty_points"] = jsonText(loyaltyPoints);
    out["special_instructions"] = jsonText(specialInstructions);
    // Counts and flags stay JSON numbers and booleans here, whereas the points and lifetime money
    // values go out as texts.
    out["orders"] = jsonOptional(orders);
    out["email_marketing"] = jsonOptional(emailMarketing);
    out["sms_marketing"] = jsonOptional(smsMarketing);
    out["stripe_customer_id"] = jsonText(stripeCustomerId);
    out["lifetime_orders_count"] = jsonOptional(lifetimeOrdersCount);
    out["lifetime_orders_value"] = jsonText(lifetimeOrdersValue);
    out["lifetime_orders_average"] = jsonText(lifetimeOrdersAverage);
    return out;
}

// The tests run from the fullest name to the weakest, so a company name shows only when both
// personal names are none. An empty first name with last name "Lee" gives " Lee", with the joining
// space kept.
QString Customer::fullName() const
{
    if (firstName && lastName) {
        return *firstName + QLatin1Char(' ') + *lastName;
    }
    if (firstName) {
        return *firstName;
    }
    if (lastName) {
        return *lastName;
    }
    if (companyName) {
        return *companyName;
    }
    return QStringLiteral("Unknown");
}
