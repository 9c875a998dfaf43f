#pragma once

#include "server/dto/product_option.h"

#include <QList>
#include <QString>

#include <optional>

class Included;
class Resource;

// One choosable value of a side, with its per-product settings.
class ProductOptionCustomValue
{
public:
    QString id;
    // The value starts selected.
    bool isDefault = false;
    ProductOptionValue productOptionValue;

    // Its "product_option_value" must be included and read; that is read before anything else.
    static ProductOptionCustomValue fromJson(const Resource &resource, const Included &included);
};

// One option group as offered for one product or variant.
class Side
{
public:
    std::optional<QString> id;
    // None when missing, not included, or unreadable.
    std::optional<ProductOption> productOption;
    // The values that read; one that is not included or fails to read is left out.
    QList<ProductOptionCustomValue> productOptionCustomValues;

    static Side fromJson(const Resource &resource, const Included &included);
};
