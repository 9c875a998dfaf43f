#pragma once

#include <QString>

#include <optional>

class Store;

// The texts and store facts the order details panel decides on its own.
namespace order_details_texts {

// The source as the panel names it: the trimmed name, else the code unless it is the phone's
// "pho", else "Phone".
QString orderSourceLabel(const std::optional<QString> &name, const std::optional<QString> &code);

// What clearing a cart removes: "3 items and the customer", "1 item".
QString clearSubject(int itemCount, const QString &customerName);
// "<subject> will be removed. This can't be undone."
QString clearBody(int itemCount, const QString &customerName);

struct DeliveryAvailability
{
    bool available = true;
    std::optional<QString> reason; // set when not available
};

// Delivery can be chosen unless the store does not offer it or has paused it; without a store
// it can.
DeliveryAvailability deliveryAvailability(const Store *store);

inline const QString kOrderNoteTitle = QStringLiteral("Order note");
// "Note for <cart item name>"
QString lineNoteTitle(const QString &itemName);

} // namespace order_details_texts
