/*
 * Sorts a cart line into an editing kind from its first order product alone; a line without one,
 * or whose first one has no product, is not editable.
 */
#include "shared/utils/editable_product/editable_product.h"

#include "server/dto/cart_item.h"

namespace utils {

EditableProductType getEditableProductType(const CartItem &item)
{
    if (item.orderProducts.isEmpty())
        return EditableProductType::notEditable;
    const OrderProduct &first = item.orderProducts.first();
    if (!first.product)
        return EditableProductType::notEditable;
    const Product &product = *first.product;
    if (product.prodType == ProductType::regularProduct && product.optionValues)
        return EditableProductType::typeC;
    if (product.prodType == ProductType::productWithAttributes) {
        // One chosen attribute with option values is enough; with none, the line ends as not
        // editable.
        for (const OrderAttribute &attribute : first.orderAttributes) {
            if (!attribute.orderProductOptionValues.isEmpty())
                return EditableProductType::typeD;
        }
    }
    return EditableProductType::notEditable;
}

} // namespace utils
