#pragma once

#include <QString>

#include <optional>

// What kind of menu item a product is ("prod_type"). Declaration order is part of the contract.
enum class ProductType {
    regularProduct, // "regular_product"
    productWithAttributes, // "product_w_attrs": sold through its variants
    other, // any other code, and no code at all
};

// Decodes a "prod_type" code; an unknown, missing or null code gives `other`.
ProductType productTypeFromJson(const std::optional<QString> &code);

// The code written for a value: "regular_product", "product_w_attrs" or "other".
QString productTypeToJson(ProductType type);

// "ProductType." and the value's name, e.g. "ProductType.productWithAttributes".
QString productTypeText(ProductType type);
