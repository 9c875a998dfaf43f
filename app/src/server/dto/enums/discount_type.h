#pragma once

#include <QString>

// The mode of the manual discount dialog: an amount off, or a percentage off. It has no wire code;
// the discount request carries a pricing type instead.
enum class DiscountType {
    amount,
    percent,
};

// "DiscountType.amount" / "DiscountType.percent".
inline QString discountTypeText(DiscountType type)
{
    return type == DiscountType::amount ? QStringLiteral("DiscountType.amount")
                                        : QStringLiteral("DiscountType.percent");
}
