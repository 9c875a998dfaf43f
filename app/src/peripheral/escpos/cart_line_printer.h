#pragma once

class CartItem;

namespace escpos {

class GeneratorWrapper;
class ReceiptLayout;

// How a printed document shows a cart line. The customer's documents show prices and every
// option; the kitchen's show no prices, a product's own options instead of its attributes' when
// it has any, and every note the kitchen must read.
struct CartLineStyle
{
    bool prices = true;
    bool ownOptionsReplaceAttributes = false;
    bool attributeNotes = false;

    static CartLineStyle customer() { return {}; }
    static CartLineStyle kitchen() { return { false, true, true }; }
};

// The one walk over a cart line for printed documents: a deal's heading row, then each product
// (with its variant, when it has one) followed by its option rows and note banners.
void printCartLine(
    const ReceiptLayout &layout, GeneratorWrapper &out, const CartItem &line, CartLineStyle style);

} // namespace escpos
