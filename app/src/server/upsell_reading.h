#pragma once

#include <QStringList>

class ServerDocument;

// Upsell offers that cart and menu answers may carry. The terminal offers no upsells and keeps
// none of them: they are read only so that a malformed offer shows in the log, and nothing wrong
// in them ever fails the call that carried them.
namespace upsell_reading {

// Reads the offers present: the included "upsell_suggestion" resources, the top-level
// "upsell_upgrades" list, and "meta" "upsell_platform_config" and "upsell_impression_id". Never
// throws. Gives why each part that did not read failed (empty when all read or none is there);
// those reasons are also logged once per answer.
QStringList checkOffers(const ServerDocument &document);
// The same without the log line, for a reading on the reading thread; logOffers() logs them
// once back on the caller's thread.
QStringList offerProblems(const ServerDocument &document);
void logOffers(const QStringList &reasons);

} // namespace upsell_reading
