#pragma once

#include "server/dto/enums/preparation_status.h"
#include "server/dto/kitchen_printer.h"
#include "server/dto/product.h"
#include "server/dto/shared_record.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Included;
class Resource;

// One chosen option value of an order product or attribute ("order_product_option_value").
class OrderProductOptionValue
{
public:
    QString id;
    qint64 quantity = 0;
    double price = 0; // decimal text
    double priceSubtotal = 0; // decimal text
    std::optional<QString> name;
    std::optional<qint64> productOptionValueId; // lenient: the text "42" gives 42

    static OrderProductOptionValue fromJson(const Resource &resource);

    // The flat form: every key always written, nested records in place.
    nlohmann::ordered_json toInlineJson() const;
    // Reads the flat form back; throws JsonReadError on the first violation.
    static OrderProductOptionValue fromInlineJson(JsonValue json);
};

// The chosen variant of an order product ("order_attribute").
class OrderAttribute
{
public:
    QString id;
    std::optional<QString> note;
    std::optional<QString> name;
    qint64 quantity = 0;
    double price = 0; // decimal text
    QString description;
    qint64 productAttributeId = 0;
    // Values that are not included are left out.
    QList<OrderProductOptionValue> orderProductOptionValues;

    static OrderAttribute fromJson(const Resource &resource, const Included &included);

    // The flat form: every key always written, nested records in place.
    nlohmann::ordered_json toInlineJson() const;
    // Reads the flat form back; throws JsonReadError on the first violation.
    static OrderAttribute fromInlineJson(JsonValue json);
};

// A product as ordered ("order_product"): prices, note, kitchen state and the printers it is
// routed to.
class OrderProduct
{
public:
    qint64 quantity = 0;
    double price = 0; // decimal texts, all three
    double priceSubtotal = 0;
    double priceTotal = 0;
    std::optional<QString> note;
    std::optional<QString> description;
    std::optional<PreparationStatus> preparationStatus; // an unknown code is none
    // Every referenced value must be included.
    QList<OrderProductOptionValue> orderProductOptionValues;
    QString id;
    qint64 productId = 0;
    std::optional<QString> attributeName;
    std::optional<bool> primary;
    // The relationship must be there; none when its data is absent or not included. Every line
    // that sells the product shares the one record read.
    SharedRecord<Product> product;
    // Every referenced attribute must be included.
    QList<OrderAttribute> orderAttributes;
    // None without the relationship or its data; printers not included are left out.
    std::optional<QList<KitchenPrinter>> kitchenPrinters;
    std::optional<QList<LabelPrinter>> labelPrinters;
    std::optional<qint64> currentKitchenDisplayId;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    bool addedAfterKitchenSend = false;

    // "sides" are read and not kept; one that fails to read is dropped.
    static OrderProduct fromJson(const Resource &resource, const Included &included);

    // The flat form: every key always written, nested records in place; printers as their
    // resource objects, a printer list that is none written as an empty list.
    nlohmann::ordered_json toInlineJson() const;
    // Reads the flat form back; throws JsonReadError on the first violation.
    static OrderProduct fromInlineJson(JsonValue json);
};
