#pragma once

#include <QList>
#include <QString>

// The web screens staff reach from the header's logo, in the order the sheet shows them.
struct QuickLink
{
    enum class Kind { kitchenDisplay, collectionDisplay, deliveryMap, backOffice };
    Kind kind;
    QString label;
    QString address;
};

// The links for a terminal speaking to the API root: the two display screens, the back office's
// delivery map and the back office itself (staging or production after the API's host).
QList<QuickLink> quickLinks(const QString &apiUrl);

// The text raised when the desktop cannot open a link.
QString quickLinkFailure(const QString &address);
