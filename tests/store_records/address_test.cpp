/*
 * Checks how Address is read out of a resource document and how it writes its inline form. Both
 * tests start from the one literal below, copy and edit it where a case needs that, and send it
 * through readAddress, which passes the main resource and the included list to Address::fromJson.
 * Expected failures go through expectOutcome, which compares the kind of failure and looks for the
 * key in its text.
 */
#include "server/dto/address.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

using namespace store_fixtures;

namespace {

// An address with a delivery zone, as the store's address relationship brings it.
Json addressDocument()
{
    return Json::parse(R"({
      "data": {"id": "88", "type": "address",
               "attributes": {"line1": "1 High St", "lat": 53.8, "lng": -1.55},
               "relationships": {"delivery_info": {"data": [
                   {"type": "zip_delivery_charge", "id": "z-1"},
                   {"type": "zip_delivery_charge", "id": "z-2"}]}}},
      "included": [
        {"id": "z-1", "type": "zip_delivery_charge", "attributes": {"charge": "2.50", "name": "Near"}},
        {"id": "z-2", "type": "zip_delivery_charge", "attributes": {"charge": 1}}
      ]})");
}

Address readAddress(const Json &document)
{
    // Kept in a local until fromJson returns, because the resource and the included list are taken
    // from it. The address is used after doc is gone, so it must not refer back into it.
    const ServerDocument doc = toDocument(document);
    return Address::fromJson(doc.resource(), doc.included());
}

TEST(AddressTest, ReadsTheZoneButDoesNotKeepIt)
{
    const Address a = readAddress(addressDocument());
    EXPECT_EQ(a.id, QStringLiteral("88"));
    EXPECT_EQ(a.line1, QStringLiteral("1 High St"));
    EXPECT_EQ(a.lat, 53.8);

    // Only the first zone of a list is read: a broken second one does no harm, a broken first
    // one fails the address.
    Json second = addressDocument();
    includedById(second, "z-2")["attributes"]["name"] = 5;
    EXPECT_NO_THROW(readAddress(second));
    Json first = addressDocument();
    includedById(first, "z-1")["attributes"]["name"] = 5;
    expectOutcome([&] { readAddress(first); }, Failure::type, "\"name\"");
    Json noZone = addressDocument();
    // The list now holds the bare text "z-1" and no type and id pair. The address still reads,
    // although an included zone has that id.
    noZone["data"]["relationships"]["delivery_info"]["data"] = Json::array({ "z-1" });
    EXPECT_NO_THROW(readAddress(noZone));
}

TEST(AddressTest, InlineFormNeedsAnIntegerId)
{
    Address a = readAddress(addressDocument());
    // The comparison is on bytes, so key order counts too. The text id "88" comes out as the
    // number 88, and unset fields are written as null, not left out.
    EXPECT_EQ(dumpJson(a.toInlineJson()),
        QByteArray(R"({"id":88,"addr_type":null,"line1":"1 High St","line2":null,)"
                   R"("city":null,"post_code":null,"country_code":null,"lat":53.8,)"
                   R"("lng":-1.55})"));
    // Text that is no integer is a format failure, while an id that is not set at all is a type
    // failure.
    a.id = QStringLiteral("A1");
    expectOutcome([&] { a.toInlineJson(); }, Failure::format, "address: \"id\"");
    a.id.reset();
    expectOutcome([&] { a.toInlineJson(); }, Failure::type, "address: \"id\"");
}

} // namespace
