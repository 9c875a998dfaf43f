/*
 * Reads postal addresses and delivery zones from server resources and writes an address in flat
 * form. Reading an address also parses its referenced zone, purely so that a bad zone fails the
 * address. Most address fields are optional when read, but writing demands an id that is an
 * integer text.
 */
#include "server/dto/address.h"

#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// The zone reference: "data" as a map, or the first element of a list of them.
JsonValue zoneReference(const RecordReader &in)
{
    // An address without relationships has no zone to check, which is not an error.
    if (in.resource().relationships().isAbsent()) {
        return {};
    }
    const JsonValue data = in.linkage("delivery_info");
    if (data.isObject()) {
        return data;
    }
    // The size is checked before at(0), and later elements are ignored. An empty list or any other
    // shape ends in the empty value below, which the caller treats as no zone.
    if (data.isArray() && data.size() > 0 && data.at(0).isObject()) {
        return data.at(0);
    }
    return {};
}

} // namespace

Address Address::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "address");
    in.requireAttributes();
    const JsonValue zone = zoneReference(in);
    if (!zone.isMissing()) {
        // A zone that is referenced but not among the included records is passed over silently.
        if (const auto found = included.find(zone["type"], zone["id"])) {
            // The result is dropped on purpose; what matters is that an exception from it leaves
            // through this call.
            ZipDeliveryCharge::fromJson(*found);
        }
    }
    Address a;
    a.id = in.optionalId();
    a.addrType = in.optionalText("addr_type");
    a.line1 = in.optionalText("line1");
    a.line2 = in.optionalText("line2");
    a.city = in.optionalText("city");
    a.postCode = in.optionalText("post_code");
    a.countryCode = in.optionalText("country_code");
    a.lat = in.optionalDecimal("lat");
    a.lng = in.optionalDecimal("lng");
    return a;
}

Json Address::toInlineJson() const
{
    if (!id) {
        throw JsonTypeError(QStringLiteral("address: \"id\" is required to write the address"));
    }
    bool ok = false;
    // Surrounding spaces are tolerated: " 42 " is written as the number 42. "42a" and "" leave
    // `ok` false and throw, with the untrimmed text in the message.
    const qint64 numericId = id->trimmed().toLongLong(&ok);
    if (!ok) {
        throw JsonFormatError(QStringLiteral("address: \"id\" is not an integer: \"%1\"").arg(*id));
    }
    Json out = Json::object();
    out["id"] = numericId;
    out["addr_type"] = jsonText(addrType);
    out["line1"] = jsonText(line1);
    out["line2"] = jsonText(line2);
    out["city"] = jsonText(city);
    out["post_code"] = jsonText(postCode);
    out["country_code"] = jsonText(countryCode);
    out["lat"] = jsonOptional(lat);
    out["lng"] = jsonOptional(lng);
    return out;
}

ZipDeliveryCharge ZipDeliveryCharge::fromJson(const Resource &resource)
{
    // TypeCheck::none is passed because the reader is given a name for the record, not a type to
    // insist on.
    const RecordReader in(resource, "zip_delivery_charge", TypeCheck::none);
    in.requireAttributes();
    ZipDeliveryCharge z;
    z.id = in.id();
    z.charge = in.lenientDecimal("charge");
    // These two are checked while reading but not stored, as the class has no fields for them.
    in.expectOptionalText("post_code");
    in.expectOptionalText("city");
    z.name = in.optionalText("name");
    return z;
}
