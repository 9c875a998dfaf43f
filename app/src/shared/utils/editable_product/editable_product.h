#pragma once

class CartItem;

// How a cart line can be edited on the order-taking screen.
enum class EditableProductType {
    notEditable,
    typeC, // a regular product with options: edited by choosing its options again
    typeD, // a product with variants whose chosen variant carries options
};

namespace utils {

// Classified by the line's first order product: its product's kind and chosen options.
EditableProductType getEditableProductType(const CartItem &item);

} // namespace utils
