/*
 * Builds the header's link list and its failure text from fixed labels and configured addresses.
 */
#include "shared/header/quick_links.h"

#include "config/api_urls.h"

QList<QuickLink> quickLinks(const QString &apiUrl)
{
    // Worked out once because two entries share it: the delivery map adds its path to this root
    // and the back office opens the root itself.
    const QString backOffice = backOfficeUrlFromApiUrl(apiUrl);
    return {
        { QuickLink::Kind::kitchenDisplay, QStringLiteral("Kitchen display"), kitchenDisplayUrl() },
        { QuickLink::Kind::collectionDisplay, QStringLiteral("Collection display"),
            collectionDisplayUrl() },
        { QuickLink::Kind::deliveryMap, QStringLiteral("Delivery map"),
            backOffice + QStringLiteral("/v2/admin/dispatch") },
        { QuickLink::Kind::backOffice, QStringLiteral("Back office"), backOffice },
    };
}

QString quickLinkFailure(const QString &address)
{
    return QStringLiteral("Could not launch ") + address;
}
