/*
 * Converts product types to and from the server's codes and to the "ProductType.<name>" text, with
 * `other` as the fallback in each direction.
 */
#include "server/dto/enums/product_type.h"

// An empty optional compares unequal to both literals, so an absent code also falls through to
// `other`. The conversion loses detail: an unlisted code is written back as "other".
ProductType productTypeFromJson(const std::optional<QString> &code)
{
    if (code == QLatin1String("regular_product")) {
        return ProductType::regularProduct;
    }
    if (code == QLatin1String("product_w_attrs")) {
        return ProductType::productWithAttributes;
    }
    return ProductType::other;
}

QString productTypeToJson(ProductType type)
{
    switch (type) {
    case ProductType::regularProduct:
        return QStringLiteral("regular_product");
    case ProductType::productWithAttributes:
        return QStringLiteral("product_w_attrs");
    case ProductType::other:
        break;
    }
    return QStringLiteral("other");
}

QString productTypeText(ProductType type)
{
    switch (type) {
    case ProductType::regularProduct:
        return QStringLiteral("ProductType.regularProduct");
    case ProductType::productWithAttributes:
        return QStringLiteral("ProductType.productWithAttributes");
    case ProductType::other:
        break;
    }
    return QStringLiteral("ProductType.other");
}
