/*
 * Turns print ledger records into JSON and back, and holds the rules that sort delivery statuses
 * into groups. A record is written by toJson() and read by fromJson(), which checks each field's
 * type first and then the rules that span fields, throwing on the first breach. Status changes go
 * through withStatus(), which returns a changed copy and leaves the original alone. Both writing
 * and changing status use isCompletedPrintDelivery() to decide whether the payload is kept.
 */
#include "peripheral/printing/print_delivery_record.h"

#include "server/json/json_value.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "server/json/value_parsers.h"
#include "utils/clock.h"

#include <array>

namespace {

// Indexed by the enum's value, so the order must match PrintDeliveryStatus. The names are stored
// in ledgers: renaming one makes records already written with it unreadable.
constexpr std::array<const char *, 6> kStatusNames { "prepared", "sending", "dispatched", "notSent",
    "uncertain", "resolved" };

[[noreturn]] void invalid()
{
    throw std::runtime_error("Invalid print delivery record");
}

// An empty string passes here; fromJson() refuses empty identifiers afterwards.
QString requiredText(const JsonValue &object, const char *key)
{
    const JsonValue v = object[key];
    if (!v.isText()) {
        invalid();
    }
    return v.text();
}

std::optional<QString> nullableText(const JsonValue &object, const char *key)
{
    const JsonValue v = object[key];
    if (v.isNull()) {
        return std::nullopt;
    }
    if (!v.isText()) {
        invalid();
    }
    return v.text();
}

} // namespace

QString printDeliveryStatusName(PrintDeliveryStatus status)
{
    return QString::fromLatin1(kStatusNames[size_t(status)]);
}

std::optional<PrintDeliveryStatus> printDeliveryStatusFromName(QStringView name)
{
    for (size_t i = 0; i < kStatusNames.size(); ++i) {
        if (name == QLatin1String(kStatusNames[i])) {
            return PrintDeliveryStatus(i);
        }
    }
    return std::nullopt;
}

// sending belongs neither here nor to the completed group: its send may still be running.
// PrintDeliveryStore::load() turns it into uncertain when no send for it is active in this
// process.
bool isOpenPrintDelivery(PrintDeliveryStatus status)
{
    return status == PrintDeliveryStatus::prepared || status == PrintDeliveryStatus::notSent
        || status == PrintDeliveryStatus::uncertain;
}

bool isCompletedPrintDelivery(PrintDeliveryStatus status)
{
    return status == PrintDeliveryStatus::dispatched || status == PrintDeliveryStatus::resolved;
}

PrintDeliveryStatus printDeliveryStatusFor(PrintDispatchOutcome outcome)
{
    switch (outcome) {
    case PrintDispatchOutcome::dispatched:
        return PrintDeliveryStatus::dispatched;
    case PrintDispatchOutcome::notSent:
        return PrintDeliveryStatus::notSent;
    case PrintDispatchOutcome::uncertain:
        break;
    }
    // An outcome that is not clearly dispatched or notSent ends here, so a doubtful copy is never
    // recorded as printed or as unsent.
    return PrintDeliveryStatus::uncertain;
}

QString PrintDeliveryRecord::idOf(const QString &job, const QString &destination)
{
    // JSON quoting keeps the boundary between the parts: jobs and destinations that contain commas
    // or quotes still give distinct ids, and partsOfId() can split them again.
    return QString::fromUtf8(dumpJson(Json::array({ jsonText(job), jsonText(destination) })));
}

std::pair<QString, QString> PrintDeliveryRecord::partsOfId(const QString &id)
{
    const QByteArray bytes = id.toUtf8();
    const ParsedJson json = ParsedJson::parse(bytes);
    return { json.root().at(0).text(), json.root().at(1).text() };
}

QString PrintDeliveryRecord::id() const
{
    return idOf(job, destination);
}

PrintDeliveryRecord PrintDeliveryRecord::withStatus(PrintDeliveryStatus next) const
{
    // Everything else is carried over, including attempts and stateLost; callers that need those
    // changed set them on the result.
    PrintDeliveryRecord copy = *this;
    copy.status = next;
    copy.updated = Clock::instance().now().toUTC();
    // Customer details in a copy's bytes are kept only while the copy may still be sent.
    if (isCompletedPrintDelivery(next)) {
        copy.payload.reset();
    }
    return copy;
}

QByteArray PrintDeliveryRecord::toJson() const
{
    // Completed copies keep no bytes: they will not be sent again and may hold customer details.
    const bool keepsPayload = !isCompletedPrintDelivery(status);
    Json o = Json::object();
    o["scope"] = jsonText(scope);
    o["job"] = jsonText(job);
    o["destination"] = jsonText(destination);
    o["document"] = jsonText(document);
    o["order"] = jsonText(order);
    o["payload"] = keepsPayload ? jsonText(payload) : Json(nullptr);
    o["target"] = jsonText(target);
    o["printerName"] = jsonText(printerName);
    o["status"] = jsonText(printDeliveryStatusName(status));
    o["attempts"] = attempts;
    // Written only when true; fromJson() reads anything but a true boolean as false.
    if (stateLost) {
        o["stateLost"] = true;
    }
    // Must stay the last member: StoredPrintLedger::departedForm() searches for this key from the
    // end and inserts its mark just before it.
    o["updated"] = jsonText(isoDateTimeText(updated.toUTC()));
    return dumpJson(o);
}

PrintDeliveryRecord PrintDeliveryRecord::fromJson(const JsonValue &value)
{
    if (!value.isObject()) {
        invalid();
    }
    PrintDeliveryRecord r;
    r.scope = requiredText(value, "scope");
    r.job = requiredText(value, "job");
    r.destination = requiredText(value, "destination");
    r.document = requiredText(value, "document");
    r.order = nullableText(value, "order");
    r.payload = nullableText(value, "payload");
    r.target = nullableText(value, "target");
    r.printerName = nullableText(value, "printerName");
    const auto status = printDeliveryStatusFromName(requiredText(value, "status"));
    const JsonValue attempts = value["attempts"];
    const JsonValue updated = value["updated"];
    // invalid() does not return, so the status is dereferenced below only when the name was known.
    if (!status || !attempts.isInteger() || !updated.isText()) {
        invalid();
    }
    r.status = *status;
    r.attempts = attempts.toInt();
    const JsonValue lost = value["stateLost"];
    r.stateLost = lost.isBool() && lost.toBool();
    const auto when = parseDateTime(updated);
    if (!when || !when->isValid()) {
        invalid();
    }
    r.updated = when->toUTC();
    // A held copy is not sent with no attempt.
    const bool mayBeUnsent = r.status == PrintDeliveryStatus::prepared
        || r.status == PrintDeliveryStatus::resolved || r.status == PrintDeliveryStatus::notSent;
    // Sending, dispatched and uncertain imply at least one attempt, so dispatched with 0 attempts
    // is refused. Resolved with 0 is accepted, since staff can close a copy that was never sent.
    if (r.scope.isEmpty() || r.job.isEmpty() || r.destination.isEmpty() || r.document.isEmpty()
        || r.attempts < 0 || (r.attempts < 1 && !mayBeUnsent)) {
        invalid();
    }
    return r;
}
