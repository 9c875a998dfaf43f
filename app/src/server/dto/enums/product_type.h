#pragma once

#include "server/dto/enums/enum_codec.h"

// What kind of menu item a product is ("prod_type"). Declaration order is part of the contract.
// Readers take any code outside the table, and no code at all, as `other`.
enum class ProductType {
    regularProduct,
    productWithAttributes, // sold through its variants
    other,
};

template<> struct EnumTable<ProductType>
{
    static constexpr const char *enumeration = "ProductType";
    static constexpr EnumEntry<ProductType> entries[] = {
        { ProductType::regularProduct, "regularProduct", "regular_product" },
        { ProductType::productWithAttributes, "productWithAttributes", "product_w_attrs" },
        { ProductType::other, "other", "other" },
    };
};
