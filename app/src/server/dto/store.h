#pragma once

#include "server/dto/address.h"
#include "server/dto/discount_template.h"
#include "server/dto/image_data.h"
#include "server/dto/loyalty_rule.h"
#include "server/dto/receipt.h"
#include "server/dto/table_order_timers.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

using Json = nlohmann::ordered_json;

class Included;
class Resource;

// The shop the terminal serves (a "store" resource).
//
// The store's own API key ("api_key") is a secret nothing on the terminal uses: it is checked for
// its kind when read and then dropped, so no written form can carry it.
class Store
{
public:
    QString id;
    QString name;
    ImageData logo;
    std::optional<QString> telephone;
    std::optional<QString> vatRegistrationNo;
    // The four fields staff change in the header once the back office has confirmed the change;
    // the only fields of the store that change after reading.
    std::optional<qint64> collectionTimeEta; // minutes
    std::optional<bool> collectionTempDisabled; // collection orders paused online
    std::optional<qint64> deliveryTimeEta; // minutes
    std::optional<bool> deliveryTempDisabled; // delivery orders paused online
    std::optional<qint64> advanceOrders;
    std::optional<Receipt> receipt;
    std::optional<bool> cashPayment;
    std::optional<Address> address;
    std::optional<LoyaltyRule> loyaltyRule;
    TableOrderTimers tableOrderTimers = TableOrderTimers::defaults();
    std::optional<QDateTime> openingTime; // local time
    std::optional<QDateTime> closingTime; // local time
    // Held unread as compact JSON texts and written back unchanged: the list of opening-hours
    // maps, and the two maps.
    std::optional<QByteArray> openingHoursSchema;
    std::optional<QByteArray> structuredAddress;
    std::optional<QByteArray> geoCoordinates;
    std::optional<QString> canonicalUrl;
    std::optional<QString> ogImage;
    std::optional<QStringList> servesCuisine;
    std::optional<QString> priceRange;
    std::optional<bool> offersDelivery;
    std::optional<bool> offersTakeaway;
    std::optional<bool> dineInAvailable;
    std::optional<bool> acceptsReservations;
    // From the store's online setting: the kiosk's idle screen.
    std::optional<QString> kioskWelcomeImage;
    std::optional<QStringList> kioskWelcomeImages;
    std::optional<qint64> kioskSlideshowInterval; // seconds
    std::optional<QList<DiscountTemplate>> discountTemplates;

    static Store fromJson(const Resource &resource, const Included &included);
    // The flat form; the receipt settings and the API key are not in it. Throws when the address
    // or loyalty rule cannot be written (their ids must be integer texts).
    Json toJson() const;
};
