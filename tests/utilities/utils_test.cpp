/*
 * Checks four small helpers: joining optional texts, making an initial, choosing a factor by
 * height and telling how a cart line may be edited. The first three take plain values. The last
 * reads nested cart data, which lineWith builds from a product type, a flag and a list of counts.
 */
#include "server/dto/cart_item.h"
#include "shared/utils/editable_product/editable_product.h"
#include "utils/utils.h"

#include <gtest/gtest.h>

namespace {

TEST(JoinNonEmptyTest, SkipsNoneAndEmptyTexts)
{
    using T = std::optional<QString>;
    EXPECT_EQ(
        utils::joinNonEmpty({ T("12 High St"), std::nullopt, T(""), T("Leeds"), T("LS1 4AP") },
            QStringLiteral(", ")),
        QStringLiteral("12 High St, Leeds, LS1 4AP"));
    // With nothing to join, no separator appears either. QString compares a null and an empty text
    // as equal, so either would pass.
    EXPECT_EQ(utils::joinNonEmpty({ std::nullopt, T("") }, QStringLiteral(", ")), QString());
    EXPECT_EQ(utils::joinNonEmpty({}, QStringLiteral(", ")), QString());
    // A text of spaces is not empty.
    EXPECT_EQ(utils::joinNonEmpty({ T(" "), T("a") }, QStringLiteral("|")), QStringLiteral(" |a"));
}

TEST(InitialTest, FirstLetterUpperCaseWithPointWhenLonger)
{
    // The point stands for letters left out: "a" is already whole and gets none, while "ann" is
    // cut to "A.".
    EXPECT_EQ(utils::initial(QString()), QString());
    EXPECT_EQ(utils::initial(QStringLiteral("a")), QStringLiteral("A"));
    EXPECT_EQ(utils::initial(QStringLiteral("ann")), QStringLiteral("A."));
    EXPECT_EQ(utils::initial(QStringLiteral("émile")), QStringLiteral("É."));
    // A letter outside the basic plane is one character, not split in halves.
    const QString gothic = QString::fromUcs4(U"\U00010428");
    // This letter takes two UTF-16 units, so its size() is 2 although it is one character. Judging
    // by size() would add a point here, and taking the first unit alone would leave half a letter.
    EXPECT_EQ(utils::initial(gothic), QString::fromUcs4(U"\U00010400"));
    EXPECT_EQ(utils::initial(gothic + QStringLiteral("b")), QString::fromUcs4(U"\U00010400."));
}

TEST(CoefficientTest, TallerThan800IsTheLargerFactor)
{
    // The limit is exclusive: 800 itself still gets the smaller factor.
    EXPECT_DOUBLE_EQ(utils::getCoefficient(801), 0.88);
    EXPECT_DOUBLE_EQ(utils::getCoefficient(800), 0.74);
    EXPECT_DOUBLE_EQ(utils::getCoefficient(600), 0.74);
}

// Builds a cart item with a single order product. Each entry of valuesPerAttribute adds one
// attribute with that many default option values: { 0, 2 } gives two attributes, the first empty
// and the second with two values, and {} gives none.
CartItem lineWith(ProductType type, bool hasOptions, QList<int> valuesPerAttribute)
{
    Product product;
    product.prodType = type;
    product.optionValues = hasOptions;
    OrderProduct orderProduct;
    orderProduct.product = product;
    for (int count : valuesPerAttribute) {
        OrderAttribute attribute;
        for (int i = 0; i < count; ++i)
            attribute.orderProductOptionValues.append(OrderProductOptionValue {});
        orderProduct.orderAttributes.append(attribute);
    }
    CartItem item;
    item.orderProducts.append(orderProduct);
    return item;
}

// For a regular product the optionValues flag decides. For a product with attributes the flag does
// not count: one attribute with values is enough, even after an empty one and with the flag false,
// whereas empty attributes are not editable even with the flag true.
TEST(EditableProductTypeTest, ClassifiesByTheFirstOrderProduct)
{
    using E = EditableProductType;
    EXPECT_EQ(utils::getEditableProductType(CartItem {}), E::notEditable);

    CartItem withoutProduct;
    withoutProduct.orderProducts.append(OrderProduct {});
    EXPECT_EQ(utils::getEditableProductType(withoutProduct), E::notEditable);

    EXPECT_EQ(
        utils::getEditableProductType(lineWith(ProductType::regularProduct, true, {})), E::typeC);
    EXPECT_EQ(utils::getEditableProductType(lineWith(ProductType::regularProduct, false, {})),
        E::notEditable);
    EXPECT_EQ(utils::getEditableProductType(
                  lineWith(ProductType::productWithAttributes, false, { 0, 2 })),
        E::typeD);
    EXPECT_EQ(
        utils::getEditableProductType(lineWith(ProductType::productWithAttributes, true, { 0, 0 })),
        E::notEditable);
    EXPECT_EQ(
        utils::getEditableProductType(lineWith(ProductType::other, true, { 1 })), E::notEditable);

    // Only the first order product counts.
    CartItem second = lineWith(ProductType::regularProduct, false, {});
    // The appended order product would be typeC by itself, so a search through the whole list
    // would give another answer.
    second.orderProducts.append(
        lineWith(ProductType::regularProduct, true, {}).orderProducts.first());
    EXPECT_EQ(utils::getEditableProductType(second), E::notEditable);
}

} // namespace
