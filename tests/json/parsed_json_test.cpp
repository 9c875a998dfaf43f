/*
 * Checks the way from bytes to values and back. ParsedJson::parse takes the bytes, root() and the
 * lookups below it give JsonValues that read from the document, and toOrderedJson with dumpJson
 * turn them into bytes again. Further cases build request bodies directly, and the last one parses
 * several documents in turn while some are still held, to show that storage taken over from an
 * ended one leaks nothing.
 */
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ParsedJson, KeepsWholeAndFractionalNumbersApart)
{
    const ParsedJson json
        = ParsedJson::parse(R"({"a": 51, "b": 51.0, "c": -3, "d": 18446744073709551615,
        "t": "x\u00e9", "n": null, "f": false, "o": {}, "l": [1, 2]})");
    const JsonValue root = json.root();
    EXPECT_EQ(root["a"].kind(), JsonKind::integer);
    EXPECT_EQ(root["b"].kind(), JsonKind::decimal);
    EXPECT_EQ(root["c"].toInt(), -3);
    // 18446744073709551615 is 2^64 - 1, above the signed 64-bit maximum of 9223372036854775807, so
    // it gets a kind of its own and toInt() throws instead of wrapping to -1.
    EXPECT_EQ(root["d"].kind(), JsonKind::unsignedInteger);
    EXPECT_THROW(root["d"].toInt(), JsonTypeError);
    EXPECT_EQ(root["t"].text(), QStringLiteral("x\u00e9"));
    // A null and a key that isn't there both count as absent, but only the latter is missing.
    EXPECT_TRUE(root["n"].isNull());
    EXPECT_TRUE(root["n"].isAbsent());
    EXPECT_TRUE(root["nope"].isMissing());
    EXPECT_TRUE(root["nope"].isAbsent());
    EXPECT_FALSE(root["f"].toBool());
    EXPECT_EQ(root["o"].kind(), JsonKind::object);
    EXPECT_EQ(root["l"].size(), 2);
    EXPECT_EQ(root["l"].at(1).toInt(), 2);
    // The list has two elements, so index 2 is one past the end and gives missing instead of
    // failing.
    EXPECT_TRUE(root["l"].at(2).isMissing());
    // Looking into a value of another kind gives missing rather than failing.
    EXPECT_TRUE(root["t"]["x"].isMissing());
    EXPECT_THROW(root["t"].toInt(), JsonTypeError);
}

TEST(ParsedJson, IteratesInDocumentOrder)
{
    const ParsedJson json = ParsedJson::parse(R"({"z": 1, "a": [3, "x", null], "m": {}})");
    QStringList keys;
    for (const JsonMember m : json.root().members()) {
        keys << m.keyText();
    }
    // Sorted keys would come out as a, m, z; the document's own order is z, a, m.
    EXPECT_EQ(keys, (QStringList { "z", "a", "m" }));
    QList<JsonKind> kinds;
    for (const JsonValue v : json.root()["a"].elements()) {
        kinds << v.kind();
    }
    EXPECT_EQ(kinds, (QList<JsonKind> { JsonKind::integer, JsonKind::text, JsonKind::null }));
    int count = 0;
    // Asking an object for its elements must give an empty range, not an error, and so must the
    // members of an empty object below; the count covers both loops.
    for ([[maybe_unused]] const JsonValue v : json.root()["m"].elements()) {
        ++count;
    }
    for ([[maybe_unused]] const JsonMember v : json.root()["m"].members()) {
        ++count;
    }
    EXPECT_EQ(count, 0);
}

TEST(ParsedJson, RejectsWhatIsNotOneJsonValue)
{
    // The cases include cut-off input, two values in a row and a byte that is never valid in
    // UTF-8.
    for (const char *bad : { "", "{", "{\"a\": }", "[1, 2", "nul", "{} {}", "\xff" }) {
        EXPECT_THROW(ParsedJson::parse(bad), JsonFormatError) << bad;
    }
}

TEST(ParsedJson, ValuesStayValidWhenTheDocumentMovesAndOthersAreParsed)
{
    ParsedJson first = ParsedJson::parse(R"({"name": "first"})");
    // Taken before the move, so the value must refer to storage that stays in place when the
    // document changes hands. The second parse would overwrite that storage if it were wrongly
    // handed back.
    const JsonValue name = first.root()["name"];
    const ParsedJson moved = std::move(first);
    const ParsedJson second = ParsedJson::parse(R"({"name": "second", "pad": "xxxxxxxxxxxxxxxx"})");
    EXPECT_EQ(name.text(), QStringLiteral("first"));
    EXPECT_EQ(second.root()["name"].text(), QStringLiteral("second"));
}

TEST(JsonWrite, RoundTripsKindsAndKeyOrder)
{
    const QByteArray in
        = R"({"z":1,"a":12.0,"t":"\"q\"","n":null,"l":[true,{"k":-2}],"u":18446744073709551615})";
    const ParsedJson json = ParsedJson::parse(in);
    // Compares byte for byte: 12.0 must not shrink to 12, the largest unsigned number must keep
    // its digits, and z must stay ahead of a.
    EXPECT_EQ(dumpJson(toOrderedJson(json.root())), in);
}

TEST(JsonWrite, BuildsBodiesInFirstSetOrder)
{
    Json body;
    body["order"]["notes"] = jsonText(QStringLiteral("No onions"));
    body["order"]["total"] = 12.0;
    // An unset optional adds no key here, whereas jsonDateTime below writes null for one.
    putIfSet(body["order"], "customer_id", std::optional<QString>());
    putIfSet(body["order"], "table_id", std::optional<qint64>(4));
    body["order"]["due_time"] = jsonDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    body["order"]["removed_at"] = jsonDateTime(std::optional<QDateTime>());
    // Without a zone this is local time, so the text has no Z; the 7 milliseconds are padded to
    // .007.
    body["order"]["local"] = jsonDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 5, 7)));
    EXPECT_EQ(dumpJson(body),
        QByteArray(R"({"order":{"notes":"No onions","total":12.0,"table_id":4,)"
                   R"("due_time":"2024-05-01T10:00:00.000Z","removed_at":null,)"
                   R"("local":"2024-05-01T10:00:05.007"}})"));
}

} // namespace

namespace {

// Documents are handed back for later parses when a reading ends: a document still alive keeps
// its values while others come and go, and a reused one holds only its new bytes.
TEST(ParsedJsonReuse, LiveDocumentsKeepTheirValuesWhileOthersAreReused)
{
    std::optional<ParsedJson> first = ParsedJson::parse(R"({"name": "first", "n": [1, 2, 3]})");
    const ParsedJson second = ParsedJson::parse(R"({"name": "second"})");
    // Ends the first document while the second is still held, so its storage may serve the parses
    // that follow.
    first.reset();
    const ParsedJson third = ParsedJson::parse(R"({"other": true})");
    try {
        (void)ParsedJson::parse("{ not json");
        // Reached only if the parse returns; the failed attempt sits between good ones to show
        // that it spoils neither the live documents nor the next parse.
        FAIL() << "malformed bytes must fail";
    } catch (const JsonFormatError &) { }
    const ParsedJson fourth = ParsedJson::parse(R"({"name": "fourth", "n": [4]})");

    EXPECT_EQ(second.root()["name"].text(), QStringLiteral("second"));
    EXPECT_TRUE(third.root()["name"].isMissing());
    EXPECT_TRUE(third.root()["other"].toBool());
    EXPECT_EQ(fourth.root()["name"].text(), QStringLiteral("fourth"));
    // The first document had three entries under the same key, so a size of 1 shows that none of
    // them remain.
    EXPECT_EQ(fourth.root()["n"].size(), 1);
    EXPECT_EQ(fourth.root()["n"].at(0).toInt(), 4);
}

} // namespace
