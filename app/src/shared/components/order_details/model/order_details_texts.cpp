/*
 * Builds the order panel's wording from plain values and decides whether delivery can be chosen,
 * with the reason when it cannot.
 */
#include "shared/components/order_details/model/order_details_texts.h"

#include "server/dto/store.h"

namespace order_details_texts {

QString orderSourceLabel(const std::optional<QString> &name, const std::optional<QString> &code)
{
    if (name && !name->trimmed().isEmpty()) {
        return name->trimmed();
    }
    // A missing code and "pho" both end at "Phone"; another code is shown as it stands.
    if (code && *code != QLatin1String("pho")) {
        return *code;
    }
    return QStringLiteral("Phone");
}

QString clearSubject(int itemCount, const QString &customerName)
{
    QString subject = QString::number(itemCount) + QStringLiteral(" item");
    // 1 gives "1 item", while 0 and 3 give "0 items" and "3 items".
    if (itemCount != 1) {
        subject += QLatin1Char('s');
    }
    if (!customerName.isEmpty()) {
        subject += QStringLiteral(" and the customer");
    }
    return subject;
}

QString clearBody(int itemCount, const QString &customerName)
{
    return clearSubject(itemCount, customerName)
        + QStringLiteral(" will be removed. This can't be undone.");
}

DeliveryAvailability deliveryAvailability(const Store *store)
{
    if (!store) {
        return {};
    }
    // Unset flags count as offered and not paused, so such a store gets the same default answer as
    // a null one.
    const bool offered = store->offersDelivery.value_or(true);
    const bool paused = store->deliveryTempDisabled.value_or(false);
    if (offered && !paused) {
        return {};
    }
    // Not offering outranks a pause: the paused text appears only for a store that does deliver.
    return { false,
        offered ? QStringLiteral("Delivery paused — Busy")
                : QStringLiteral("This store does not offer delivery") };
}

QString lineNoteTitle(const QString &itemName)
{
    return QStringLiteral("Note for ") + itemName;
}

} // namespace order_details_texts
