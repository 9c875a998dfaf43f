/*
 * Test-reads the upsell parts of an answer and collects a reason for each part that fails,
 * throwing the values read away. offerProblems() does the reading and logOffers() writes one
 * warning for all the reasons; checkOffers() runs both in turn. The parts are read independently,
 * so a bad one does not hide problems in the next.
 */
#include "server/upsell_reading.h"

#include "server/dto/upsell.h"
#include "server/json/json_errors.h"
#include "server/json/server_document.h"
#include "server/service_reading.h"
#include "utils/logging.h"

#include <exception>

namespace upsell_reading {

namespace {

// Runs one part's reading; a failure becomes a reason and goes no further.
template<class Read> void readUpsellPart(QStringList &reasons, const char *part, Read read)
{
    // Catches everything, so the parts after a failed one are still read. The reason starts with
    // the part's name, as in "upsell_upgrades: ...".
    try {
        read();
    } catch (...) {
        reasons.append(QLatin1String(part) + QStringLiteral(": ")
            + service_reading::skippedReason(std::current_exception()));
    }
}

} // namespace

QStringList checkOffers(const ServerDocument &document)
{
    QStringList reasons = offerProblems(document);
    logOffers(reasons);
    return reasons;
}

void logOffers(const QStringList &reasons)
{
    if (!reasons.isEmpty()) {
        utils::logWarning(QStringLiteral("Ignored unreadable upsell offers"),
            { { QStringLiteral("reasons"), reasons.join(QStringLiteral("; ")) } });
    }
}

QStringList offerProblems(const ServerDocument &document)
{
    QStringList reasons;
    readUpsellPart(reasons, "upsell_suggestion", [&] {
        // The first suggestion that fails ends this loop, so a part adds at most one reason
        // however many of its entries are bad.
        for (const Included::Entry &entry : document.included().entries()) {
            if (entry.type == "upsell_suggestion") {
                UpsellSuggestion::fromJson(Resource(entry.resource), document.included());
            }
        }
    });
    const JsonValue upgrades = document.root()["upsell_upgrades"];
    readUpsellPart(reasons, "upsell_upgrades", [&] {
        // An absent list is normal and gives no reason; a value of another kind is reported by the
        // check below.
        if (upgrades.isAbsent()) {
            return;
        }
        if (!upgrades.isArray()) {
            throw JsonTypeError(QStringLiteral("not a list"));
        }
        for (const JsonValue upgrade : upgrades.elements()) {
            UpsellUpgrade::fromJson(upgrade);
        }
    });
    const JsonValue meta = document.meta();
    readUpsellPart(reasons, "upsell_platform_config", [&] {
        const JsonValue config = meta["upsell_platform_config"];
        if (!config.isAbsent()) {
            UpsellPlatformConfig::fromJson(config);
        }
    });
    readUpsellPart(reasons, "upsell_impression_id", [&] {
        const JsonValue impression = meta["upsell_impression_id"];
        // There is no type to build for the id, so only its kind is checked; an absent id passes.
        if (!impression.isAbsent() && !impression.isText()) {
            throw JsonTypeError(QStringLiteral("not a text"));
        }
    });
    return reasons;
}

} // namespace upsell_reading
