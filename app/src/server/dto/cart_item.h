#pragma once

#include "server/dto/deal.h"
#include "server/dto/order_product.h"
#include "server/dto/shared_record.h"

#include <QList>
#include <QString>

#include <optional>

class Included;
class Resource;

// One line of an order or cart ("cart_item"): one product line, or one deal with its products.
class CartItem
{
public:
    QString id;
    QString name; // "" when absent
    qint64 quantity = 0;
    double price = 0; // "price_total", a decimal text
    // The relationship must be there. None when its data is absent; a deal that is referenced but
    // not included is a bare deal: its id, empty name and description, nothing else.
    SharedRecord<Deal> deal;
    // Every referenced order product must be included.
    QList<OrderProduct> orderProducts;

    static CartItem fromJson(const Resource &resource, const Included &included);

    // The flat form the customer display carries: every key always written, order products and
    // deal nested in place.
    nlohmann::ordered_json toInlineJson() const;
    // Reads the flat form back; "quantity" must be a JSON integer. Throws JsonReadError on the
    // first violation, nested ones included.
    static CartItem fromInlineJson(JsonValue json);
};
