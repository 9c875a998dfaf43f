/*
 * Checks how a JSON text becomes a ServerDocument and what can be read back from it: the index of
 * included resources, the lookup of a linkage in that index, "data" as one resource or a list, and
 * the refusal of malformed input. Each test parses small literals of its own, so the tests share
 * no state and can run in any order. The last test reads a list through readResourceList into
 * Named records and gathers the ids that reach the error callback.
 */
#include "server/json/json_errors.h"
#include "server/json/record_reader.h"
#include "server/json/server_document.h"

#include <gtest/gtest.h>

namespace {

// Flattens the index into "type/id=name" texts in the order entries() yields them, so one list
// comparison covers keys, values and positions together.
QStringList indexOrder(const Included &inc)
{
    QStringList out;
    for (const Included::Entry &e : inc.entries()) {
        out << QString::fromUtf8(e.type.data(), qsizetype(e.type.size())) + "/"
                + QString::fromUtf8(e.id.data(), qsizetype(e.id.size())) + "="
                + e.resource["attributes"]["name"].text();
    }
    return out;
}

TEST(ServerDocument, IndexesIncludedResourcesInListOrder)
{
    const ServerDocument doc = ServerDocument::parse(R"({
        "data": null,
        "included": [
            {"type": "product", "id": "1", "attributes": {"name": "first"}},
            {"type": "category", "id": "1", "attributes": {"name": "cat"}},
            {"type": "product", "id": "1", "attributes": {"name": "second"}},
            {"type": "mystery", "id": "x", "attributes": {"name": "kept"}}]})");
    // The later duplicate wins, at the first one's position; unknown kinds stay.
    EXPECT_EQ(indexOrder(doc.included()),
        (QStringList { "product/1=second", "category/1=cat", "mystery/x=kept" }));
    // The lookup must agree with the iteration above and also give the later resource for a
    // repeated key.
    const auto found = doc.included().find("product", "1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->attributes()["name"].text(), QStringLiteral("second"));
    EXPECT_FALSE(doc.included().find("product", "2"));
    // A null "data" counts as no data, and its list is empty; a single object makes resources()
    // throw instead.
    EXPECT_FALSE(doc.hasData());
    EXPECT_TRUE(doc.resources().isEmpty());
}

TEST(ServerDocument, ALinkageMatchesByKindAndValue)
{
    const ServerDocument doc = ServerDocument::parse(R"({
        "data": [{"type": "t", "id": 7}, {"type": "t", "id": "7"}],
        "included": [{"type": "t", "id": "7"}]})");
    const QList<Resource> data = doc.resources();
    ASSERT_EQ(data.size(), 2);
    // The id goes in as a JSON value. Comparing only its printed form would make both linkages
    // match.
    EXPECT_FALSE(doc.included().find(data[0].type(), data[0].id())) << "the number 7 is not \"7\"";
    EXPECT_TRUE(doc.included().find(data[1].type(), data[1].id()));
}

TEST(ServerDocument, RejectsMalformedDocuments)
{
    // All rows are well-formed JSON of the wrong shape: an id or type that is not a string, a
    // missing id, an element that is no object, an "included" that is no list, a top level that is
    // no object. That gives JsonTypeError, while text cut short gives JsonFormatError.
    for (const char *bad : {
             R"({"data": null, "included": [{"type": "t", "id": 7}]})",
             R"({"data": null, "included": [{"type": 1, "id": "7"}]})",
             R"({"data": null, "included": [{"type": "t"}]})",
             R"({"data": null, "included": [null]})",
             R"({"data": null, "included": {"type": "t", "id": "7"}})",
             R"({"data": null, "included": "none"})",
             R"([{"type": "t", "id": "7"}])",
         }) {
        EXPECT_THROW(ServerDocument::parse(QByteArrayView(bad)), JsonTypeError) << bad;
    }
    EXPECT_THROW(ServerDocument::parse("{\"data\": "), JsonFormatError);
    EXPECT_NO_THROW(ServerDocument::parse(R"({"data": null, "included": null})"));
}

TEST(ServerDocument, GivesDataAsOneResourceOrAList)
{
    const ServerDocument one = ServerDocument::parse(
        R"({"data": {"type": "order", "id": "5"}, "links": {"next": "/orders?page=2"}, "meta": {"n": 1}})");
    EXPECT_FALSE(one.isList());
    EXPECT_EQ(one.resource().id().text(), QStringLiteral("5"));
    // Each accessor throws for the other shape, so a caller that may meet both has to ask isList()
    // first.
    EXPECT_THROW(one.resources(), JsonTypeError);
    EXPECT_EQ(one.links()["next"].text(), QStringLiteral("/orders?page=2"));
    EXPECT_EQ(one.meta()["n"].toInt(), 1);

    const ServerDocument many
        = ServerDocument::parse(R"({"data": [{"type": "order", "id": "5"}]})");
    EXPECT_TRUE(many.isList());
    EXPECT_THROW(many.resource(), JsonTypeError);
    EXPECT_TRUE(many.links().isMissing());

    const QString id = readServerDocument(QByteArrayView(R"({"data": {"type": "o", "id": "9"}})"),
        [](const ServerDocument &d) { return d.resource().id().text(); });
    EXPECT_EQ(id, QStringLiteral("9"));
}

} // namespace

namespace {

struct Named
{
    QString name;
    static Named fromJson(const Resource &r, const Included &)
    {
        // A resource of another type, or a "name" that is not text, throws here, so no half-filled
        // record is returned.
        return { RecordReader(r, "named").text("name") };
    }
};

TEST(ReadResourceList, SkipsAndHandsOverFailingElements)
{
    const ServerDocument doc = ServerDocument::parse(R"({"data": [
        {"type": "named", "id": "1", "attributes": {"name": "a"}},
        {"type": "named", "id": "2", "attributes": {"name": 5}},
        {"type": "other", "id": "3", "attributes": {"name": "c"}},
        {"type": "named", "id": "4", "attributes": {"name": "d"}}]})");
    QStringList skipped;
    // Element 2 has a number as its name and element 3 another type. Both go to the callback with
    // their exception, and reading carries on to element 4.
    const QList<Named> read
        = readResourceList(doc, Named::fromJson, [&](const Resource &r, std::exception_ptr error) {
              EXPECT_TRUE(error);
              skipped << r.id().text();
          });
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].name, QStringLiteral("a"));
    EXPECT_EQ(read[1].name, QStringLiteral("d"));
    EXPECT_EQ(skipped, (QStringList { "2", "3" }));

    // Data that is no list is not a failing element: the exception reaches the caller, and the
    // callback cannot swallow it.
    const ServerDocument notAList = ServerDocument::parse(R"({"data": {"type": "named"}})");
    EXPECT_THROW(readResourceList(notAList, Named::fromJson, [](auto &&...) {}), JsonTypeError);
}

} // namespace
