/*
 * Builds the value the customer display draws and carries it across as JSON bytes. The build
 * functions fill a payload from the settings and, for a cart, the order; toBytes writes it on the
 * till's side and fromBytes reads it on the display's side. Both directions share the key names
 * and the two name tables, so a change to one needs the same change to the other. Equality and
 * hash also form a pair: payloads that compare equal must hash alike.
 */
#include "peripheral/customer_display_payload.h"

#include "config/app_config.h"
#include "server/dto/order.h"
#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"
#include "server/json/record_reader.h"
#include "utils/money.h"

#include <QHash>

#include <array>
#include <cmath>

namespace {

// The position in each table is the enum's value, so the entries must keep the order of the
// enumerators: "payment" at index 2 is DisplayMode::payment. The names are also the wire format.
constexpr std::array kModeNames { "idle", "cart", "payment", "thanks" };
constexpr std::array kStepNames { "awaitingTap", "processing", "approved", "declined" };

template<class Enum, size_t N>
Enum enumNamed(const QString &name, const std::array<const char *, N> &names, Enum fallback)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i])) {
            return Enum(i);
        }
    }
    // Matching is exact and case-sensitive; "Cart" ends up here.
    return fallback;
}

// A number kept as an integer, a decimal cut toward zero; none when absent.
std::optional<qint64> truncatedInteger(const RecordReader &in, FieldKey key)
{
    const JsonValue value = in.value(key);
    if (value.isAbsent()) {
        return std::nullopt;
    }
    if (value.isInteger()) {
        return value.toInt();
    }
    if (value.isDecimal()) {
        return qint64(std::trunc(value.toDouble()));
    }
    // Reached only for a value that is present but no number. The error names the field, as in
    // "customer_display.primaryColorValue: expected a number".
    throw JsonTypeError(QStringLiteral("customer_display.%1: expected a number, got %2")
                            .arg(QString::fromUtf8(key.text().data(), qsizetype(key.text().size())),
                                QLatin1String(jsonKindName(value.kind()))));
}

bool sameCartLines(const QList<CartItem> &a, const QList<CartItem> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // Lines are compared by position, so the same lines in another order count as a change. The
    // size check above keeps b[i] in range.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const CartItem &x = a[i];
        const CartItem &y = b[i];
        if (x.id != y.id || x.name != y.name || x.quantity != y.quantity || x.price != y.price
            || x.orderProducts.size() != y.orderProducts.size()) {
            return false;
        }
    }
    return true;
}

} // namespace

QString displayModeName(DisplayMode mode)
{
    return QLatin1String(kModeNames[size_t(mode)]);
}

QString paymentSubstateName(PaymentSubstate step)
{
    return QLatin1String(kStepNames[size_t(step)]);
}

CustomerDisplayPayload CustomerDisplayPayload::buildIdle(const AppConfig &config)
{
    CustomerDisplayPayload idle;
    idle.idleImageUrls = config.idleImageUrls();
    idle.idleIntervalSeconds = config.idleIntervalSeconds();
    idle.storeName = config.storeName();
    idle.currencySymbol = money::symbolOr(config.currencySymbol());
    idle.primaryColorValue = config.primaryColorValue();
    return idle;
}

CustomerDisplayPayload CustomerDisplayPayload::buildCart(const Order &cart, const AppConfig &config)
{
    // Starting from the idle payload means a cart message also carries the slideshow's addresses
    // and interval.
    CustomerDisplayPayload shown = buildIdle(config);
    shown.mode = DisplayMode::cart;
    shown.cartItems = cart.cartItems.value_or(QList<CartItem>());
    shown.subtotal = cart.subTotal;
    shown.tax = cart.orderTax.value_or(0);
    // The order's own discount; carts that carry only the discounts' total give that.
    shown.discount = std::abs(cart.discount != 0 ? cart.discount : cart.discountTotal);
    // Only charges of the service type are added up: service charges of 2.50 and 1.00 beside
    // another charge of 3.00 give 3.50.
    for (const Charge &charge : cart.charges.value_or(QList<Charge>())) {
        if (knownValue(charge.chargeType) == ChargeType::service) {
            shown.serviceCharge += charge.amount;
        }
    }
    // Copied from the order, not summed from the fields above.
    shown.total = cart.total;
    return shown;
}

CustomerDisplayPayload CustomerDisplayPayload::thanks(int orderNumber) const
{
    CustomerDisplayPayload copy = *this;
    copy.mode = DisplayMode::thanks;
    // Set outright, since the payload being copied may still hold another step, such as declined.
    copy.payment = PaymentSubstate::approved;
    copy.completedOrderNumber = orderNumber;
    copy.errorMessage.reset();
    return copy;
}

Json CustomerDisplayPayload::toJson() const
{
    Json lines = Json::array();
    for (const CartItem &line : cartItems) {
        lines.push_back(line.toInlineJson());
    }
    Json images = Json::array();
    for (const QString &url : idleImageUrls) {
        images.push_back(jsonText(url));
    }
    Json out = Json::object();
    out["mode"] = jsonText(displayModeName(mode));
    out["cartItems"] = std::move(lines);
    out["subtotal"] = subtotal;
    out["tax"] = tax;
    out["discount"] = discount;
    out["serviceCharge"] = serviceCharge;
    out["total"] = total;
    putIfSet(out, "amountDue", amountDue);
    // An unset step leaves the key out, and fromJson reads a missing key back as none.
    if (payment) {
        out["payment"] = jsonText(paymentSubstateName(*payment));
    }
    putIfSet(out, "errorMessage", errorMessage);
    putIfSet(out, "completedOrderNumber", completedOrderNumber);
    out["idleImageUrls"] = std::move(images);
    out["idleIntervalSeconds"] = idleIntervalSeconds;
    putIfSet(out, "storeName", storeName);
    out["currencySymbol"] = jsonText(currencySymbol);
    putIfSet(out, "primaryColorValue", primaryColorValue);
    return out;
}

QByteArray CustomerDisplayPayload::toBytes() const
{
    return dumpJson(toJson());
}

CustomerDisplayPayload CustomerDisplayPayload::fromJson(JsonValue map)
{
    const RecordReader in = RecordReader::forMap(map, "customer_display");
    CustomerDisplayPayload p;
    // A missing key leaves the member's default, here idle.
    if (const auto mode = in.optionalText("mode")) {
        p.mode = enumNamed(*mode, kModeNames, DisplayMode::idle);
    }
    p.cartItems = in.optionalObjects<CartItem>("cartItems").value_or(QList<CartItem> {});
    p.subtotal = in.optionalDecimal("subtotal").value_or(0);
    p.tax = in.optionalDecimal("tax").value_or(0);
    p.discount = in.optionalDecimal("discount").value_or(0);
    p.serviceCharge = in.optionalDecimal("serviceCharge").value_or(0);
    p.total = in.optionalDecimal("total").value_or(0);
    p.amountDue = in.optionalDecimal("amountDue");
    if (const auto step = in.optionalText("payment")) {
        p.payment = enumNamed(*step, kStepNames, PaymentSubstate::awaitingTap);
    }
    p.errorMessage = in.optionalText("errorMessage");
    if (const auto number = in.optionalInteger("completedOrderNumber")) {
        p.completedOrderNumber = int(*number);
    }
    p.idleImageUrls = in.optionalTexts("idleImageUrls").value_or(QStringList {});
    p.idleIntervalSeconds = int(in.optionalInteger("idleIntervalSeconds")
                                    .value_or(CustomerDisplayPayload::kDefaultIntervalSeconds));
    p.storeName = in.optionalText("storeName");
    // The same fallback as in buildIdle, so a missing symbol is treated alike on both sides.
    p.currencySymbol = money::symbolOr(in.optionalText("currencySymbol"));
    // Read as 64 bits because an opaque colour exceeds a signed int: 0xFF000000 is 4278190080. The
    // cast keeps the low 32 bits, so a colour written as the signed number -16777216 gives
    // 0xFF000000 as well.
    if (const auto colour = truncatedInteger(in, "primaryColorValue")) {
        p.primaryColorValue = quint32(*colour);
    }
    return p;
}

CustomerDisplayPayload CustomerDisplayPayload::fromBytes(const QByteArray &bytes)
{
    // Held in a local so that the parsed document lives until fromJson has finished with its root.
    const ParsedJson parsed = ParsedJson::parse(bytes);
    return fromJson(parsed.root());
}

bool CustomerDisplayPayload::operator==(const CustomerDisplayPayload &o) const
{
    if (this == &o) {
        return true;
    }
    // Amounts compare exactly, without a tolerance. The cart lines come last, so the loop over
    // them runs only when everything else matches.
    return mode == o.mode && subtotal == o.subtotal && tax == o.tax && discount == o.discount
        && serviceCharge == o.serviceCharge && total == o.total && amountDue == o.amountDue
        && payment == o.payment && errorMessage == o.errorMessage
        && completedOrderNumber == o.completedOrderNumber
        && idleIntervalSeconds == o.idleIntervalSeconds && storeName == o.storeName
        && currencySymbol == o.currencySymbol && idleImageUrls == o.idleImageUrls
        && sameCartLines(cartItems, o.cartItems);
}

size_t CustomerDisplayPayload::hash() const
{
    // Only fields that operator== compares may go in here. Leaving one out merely causes more
    // collisions; adding the colour would give equal payloads different hashes.
    QtPrivate::QHashCombine combine;
    size_t h = 0;
    h = combine(h, int(mode));
    // +0.0 and -0.0 compare equal and must hash alike.
    for (const double amount : { subtotal, tax, discount, serviceCharge, total }) {
        h = combine(h, amount == 0 ? 0.0 : amount);
    }
    // The -1.5 stands for no amount. A real amount of -1.5 would hash the same, which is harmless
    // because operator== still tells them apart.
    h = combine(h, amountDue ? (*amountDue == 0 ? 0.0 : *amountDue) : -1.5);
    h = combine(h, payment ? int(*payment) : -1);
    h = combine(h, errorMessage.value_or(QString()));
    // Tells no message from an empty one, since value_or gives both the same text.
    h = combine(h, errorMessage.has_value());
    h = combine(h, completedOrderNumber.value_or(-1));
    h = combine(h, completedOrderNumber.has_value());
    h = combine(h, idleIntervalSeconds);
    h = combine(h, storeName.value_or(QString()));
    h = combine(h, storeName.has_value());
    h = combine(h, currencySymbol);
    h = combine(h, qHashRange(idleImageUrls.begin(), idleImageUrls.end()));
    // Only the number of lines counts: renaming a line keeps the hash but breaks equality.
    h = combine(h, cartItems.size());
    return h;
}
