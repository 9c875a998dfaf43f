/*
 * Maps a document kind to its text form and to its print record type, falling back to the customer
 * values.
 */
#include "shared/components/order_panel/model/receipt_type.h"

QString receiptTypeText(ReceiptType type)
{
    switch (type) {
    case ReceiptType::customer:
        return QStringLiteral("ReceiptType.customer");
    case ReceiptType::dispatch:
        return QStringLiteral("ReceiptType.dispatch");
    case ReceiptType::kitchen:
        return QStringLiteral("ReceiptType.kitchen");
    case ReceiptType::label:
        return QStringLiteral("ReceiptType.label");
    }
    // Reached only by a number outside the enum; without a default case, compilers can warn when a
    // new enumerator is not handled.
    return QStringLiteral("ReceiptType.customer");
}

PrintType printTypeOf(ReceiptType type)
{
    switch (type) {
    case ReceiptType::customer:
        return PrintType::Customer;
    case ReceiptType::dispatch:
        return PrintType::Dispatch;
    case ReceiptType::kitchen:
        return PrintType::Kitchen;
    case ReceiptType::label:
        return PrintType::Label;
    }
    return PrintType::Customer;
}
