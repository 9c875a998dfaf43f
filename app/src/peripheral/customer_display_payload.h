#pragma once

#include "server/dto/cart_item.h"
#include "server/json/json_write.h"
#include "utils/money.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppConfig;
class JsonValue;
class Order;

// Which screen the customer display shows. Travels by its name.
enum class DisplayMode { idle, cart, payment, thanks };
// The step of a card payment on the payment screen. Travels by its name.
enum class PaymentSubstate { awaitingTap, processing, approved, declined };

QString displayModeName(DisplayMode mode);
QString paymentSubstateName(PaymentSubstate step);

// Everything the customer display shows, as one value; its JSON form is the message that crosses
// from the till to the display. Amounts are in the currency's major unit, as on the wire.
class CustomerDisplayPayload
{
public:
    static constexpr int kDefaultIntervalSeconds = 5;

    DisplayMode mode = DisplayMode::idle;
    QList<CartItem> cartItems;
    double subtotal = 0;
    double tax = 0;
    double discount = 0; // positive: taken off
    double serviceCharge = 0;
    double total = 0;
    std::optional<double> amountDue; // none: the payment screen shows the total
    std::optional<PaymentSubstate> payment; // none: the payment screen shows awaitingTap
    std::optional<QString> errorMessage;
    std::optional<int> completedOrderNumber;
    QStringList idleImageUrls;
    int idleIntervalSeconds = kDefaultIntervalSeconds;
    std::optional<QString> storeName;
    QString currencySymbol = money::kDefaultSymbol;
    std::optional<quint32> primaryColorValue; // ARGB, alpha in the top byte

    // The idle screen with the store's slideshow, name, currency and colour.
    static CustomerDisplayPayload buildIdle(const AppConfig &config);
    // The till's cart: its lines and totals (the discount taken off, the service charges), over
    // the idle screen's store name, currency and colour.
    static CustomerDisplayPayload buildCart(const Order &cart, const AppConfig &config);
    // This payload turned into the thank-you for the order: the cart and totals of the moment
    // stay, a declined payment's message goes.
    CustomerDisplayPayload thanks(int orderNumber) const;

    Json toJson() const;
    QByteArray toBytes() const;
    // Lenient about missing keys (the defaults above), strict about the kind of a key that is
    // there: throws JsonReadError for text where a number belongs, a cart line that is not a
    // readable map, and the like. An unknown mode reads as idle, an unknown payment step as
    // awaitingTap.
    static CustomerDisplayPayload fromJson(JsonValue map);
    // The same from a message's bytes; bytes that are no JSON map throw JsonReadError too.
    static CustomerDisplayPayload fromBytes(const QByteArray &bytes);

    // The brand colour takes no part: a change of colour alone is not worth a new screen. Cart
    // lines compare by id, name, quantity, price and their number of products.
    bool operator==(const CustomerDisplayPayload &other) const;
    bool operator!=(const CustomerDisplayPayload &other) const { return !(*this == other); }
    size_t hash() const;
};

inline size_t qHash(const CustomerDisplayPayload &payload, size_t seed = 0)
{
    return payload.hash() ^ seed;
}
