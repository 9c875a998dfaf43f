#pragma once

#include "server/dto/image_data.h"
#include "server/json/value_parsers.h"
#include "utils/money.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>

using Json = nlohmann::ordered_json;

class Included;
class Resource;

// The business behind the store (a "company" resource): its currency, branding and kiosk images.
class Company
{
public:
    static inline const QString kDefaultCurrencySymbol = money::kDefaultSymbol;
    static inline const QString kDefaultCurrency = QStringLiteral("GBP");

    QString id;
    QString name;
    std::optional<QString> homePageMessage;
    std::optional<QString> cartMessage;
    std::optional<QString> description;
    std::optional<ImageData> logo;
    bool whiteLabel = false;
    bool deliveryStoresAvailable = false;
    bool collectionStoresAvailable = false;
    bool tableServiceStoresAvailable = false;
    // Opaque colours read from "#rrggbb".
    std::optional<ArgbColor> appColor1;
    std::optional<ArgbColor> appColor2;
    std::optional<ArgbColor> appColor3;
    QString currencySymbol = kDefaultCurrencySymbol;
    QString currency = kDefaultCurrency; // the currency code
    // From the company's online setting: the idle slideshow of the customer display.
    std::optional<QStringList> kioskWelcomeImages;
    std::optional<qint64> kioskSlideshowInterval; // seconds

    static Company fromJson(const Resource &resource, const Included &included);
    // The flat form. Colours go out as eight lower-case hex digits of their ARGB value without
    // "#" (ff1a2b3c); the kiosk values are not written.
    Json toJson() const;
};
