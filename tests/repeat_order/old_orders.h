/*
 * Builds cart lines of past orders in memory, without a server. The deal and the two-product
 * builders both start from the plain product line and add what sets them apart, so a change to its
 * defaults reaches them too.
 */
#pragma once

// Lines of old orders, built the way the server's documents read.

#include "server/dto/cart_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace repeat_test {

struct OldOption
{
    QString name;
    qint64 quantity = 1;
};

// One product line: `productId`, or the product-attribute id when `attributeId` is set.
inline CartItem productLine(const QString &name, qint64 productId, qint64 quantity = 1,
    QList<OldOption> options = {}, std::optional<QString> note = std::nullopt,
    std::optional<qint64> attributeId = std::nullopt)
{
    CartItem line;
    line.id = QStringLiteral("old-") + name;
    line.name = name;
    line.quantity = quantity;
    OrderProduct product;
    // Differs from the product id on purpose of telling them apart: product 5 gets id "95".
    product.id = QStringLiteral("9") + QString::number(productId);
    product.productId = productId;
    product.note = std::move(note);
    QList<OrderProductOptionValue> values;
    for (const OldOption &option : options) {
        OrderProductOptionValue value;
        value.name = option.name;
        value.quantity = option.quantity;
        values.append(value);
    }
    // The options go either under the attribute or directly on the product, not both; productId is
    // set in both cases.
    if (attributeId) {
        OrderAttribute attribute;
        attribute.productAttributeId = *attributeId;
        attribute.orderProductOptionValues = values;
        product.orderAttributes.append(attribute);
    } else {
        product.orderProductOptionValues = values;
    }
    line.orderProducts.append(product);
    return line;
}

inline CartItem dealLine(const QString &name)
{
    CartItem line = productLine(name, 50);
    Deal deal;
    deal.id = QStringLiteral("d1");
    deal.name = name;
    line.deal = deal;
    return line;
}

inline CartItem halfAndHalf(const QString &name)
{
    CartItem line = productLine(name, 60);
    // Takes only the product from a second line, so the result stays one line with products 60 and
    // 61. first() is valid because productLine appends one product.
    line.orderProducts.append(productLine(name, 61).orderProducts.first());
    return line;
}

} // namespace repeat_test
