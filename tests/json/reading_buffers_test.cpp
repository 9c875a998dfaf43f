// Readings reuse what they can: an array with room past its end is parsed where it lies, short
// texts a page repeats are handed out as one shared string, and what a reading remembers lives in
// flat tables. None of it may change a value read.
#include "server/json/json_errors.h"
#include "server/json/memo_table.h"
#include "server/json/parsed_json.h"
#include "server/json/record_reader.h"
#include "server/json/server_document.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

// --- Parsing in place -----------------------------------------------------------------------

struct InPlaceCase
{
    const char *name;
    QByteArray bytes;
    qsizetype reserve; // capacity asked for; 0 leaves the array as made
    bool valid;
};

void PrintTo(const InPlaceCase &row, std::ostream *out)
{
    *out << row.name;
}

class ParsesArrays : public testing::TestWithParam<InPlaceCase>
{
};

// The array form must read exactly what the view form reads, whether or not the array has room
// for the parser's look-ahead, and must not change the array.
TEST_P(ParsesArrays, AsTheViewFormDoes)
{
    const InPlaceCase &c = GetParam();
    QByteArray bytes = c.bytes;
    if (c.reserve > 0) {
        bytes.reserve(c.reserve);
    }
    const QByteArray before = bytes;
    const char *data = bytes.constData();
    if (!c.valid) {
        EXPECT_THROW((void)ParsedJson::parse(bytes), JsonFormatError);
        EXPECT_THROW((void)ParsedJson::parse(QByteArrayView(bytes)), JsonFormatError);
        EXPECT_EQ(bytes, before);
        return;
    }
    const ParsedJson fromArray = ParsedJson::parse(bytes);
    const ParsedJson fromView = ParsedJson::parse(QByteArrayView(bytes));
    EXPECT_EQ(fromArray.root()["name"].text(), fromView.root()["name"].text());
    EXPECT_EQ(fromArray.root()["n"].size(), fromView.root()["n"].size());
    EXPECT_EQ(fromArray.root()["n"].at(1).toInt(), 2);
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(bytes.constData(), data) << "the array must not be detached or grown";
}

INSTANTIATE_TEST_SUITE_P(Table, ParsesArrays,
    testing::Values(InPlaceCase { "roomPastTheEnd",
                        R"({"name": "caf\u00e9 latte", "n": [1, 2, 3]})", 4096, true },
        InPlaceCase { "asMade", R"({"name": "tea", "n": [1, 2]})", 0, true },
        // A string that runs to the very end must not be read on into the spare room.
        InPlaceCase { "roomButCutShort", R"({"name": "tea", "n": [1, 2)", 4096, false },
        InPlaceCase { "roomButUnterminatedText", R"({"name": "te)", 4096, false }),
    testing_support::rowName);

TEST(ParsingInPlace, ReadsBorrowedBytesWithoutRoom)
{
    static const char text[] = R"({"name": "borrowed", "n": [1, 2]})";
    const QByteArray borrowed = QByteArray::fromRawData(text, qsizetype(sizeof(text) - 1));
    const ParsedJson json = ParsedJson::parse(borrowed);
    EXPECT_EQ(json.root()["name"].text(), QStringLiteral("borrowed"));
}

// Whatever lies in the spare room past the end is never read as part of the document.
TEST(ParsingInPlace, IgnoresLeftoversPastTheEnd)
{
    QByteArray bytes = R"({"name": "long enough to leave a tail behind", "n": [1, 2], "x": 1})";
    bytes.reserve(4096);
    bytes.truncate(bytes.indexOf(R"(, "x")"));
    bytes.append('}');
    const ServerDocument doc = ServerDocument::parse(bytes);
    EXPECT_TRUE(doc.root()["x"].isMissing());
    EXPECT_EQ(doc.root()["n"].size(), 2);
}

// --- Repeated texts ---------------------------------------------------------------------------

std::optional<QString> readName(const QByteArray &map)
{
    const ParsedJson json = ParsedJson::parse(map);
    return RecordReader::forMap(json.root(), "thing").optionalText("name");
}

// Many distinct texts of the same lengths (so that they share slots), read twice over, each
// again after others took its slot: every reading gives its own text, never a neighbour's.
TEST(RepeatedTexts, NeverHandOutAnotherText)
{
    std::map<std::string, QString> expected;
    QByteArray list = "[";
    for (int i = 0; i < 3000; ++i) {
        const QString name = QStringLiteral("item %1 \u00e9").arg(i, 5, 10, QLatin1Char('0'));
        const QString longName = name + QStringLiteral(" with a name longer than thirty bytes");
        for (const QString &text : { name, longName, name.left(1) }) {
            list += (list.size() > 1 ? "," : "") + QByteArray(R"({"name":")") + text.toUtf8()
                + "\"}";
            expected[text.toStdString()] = text;
        }
    }
    list += "]";
    const ParsedJson json = ParsedJson::parse(list);
    for (int round = 0; round < 2; ++round) {
        for (const JsonValue element : json.root().elements()) {
            const QString read = RecordReader::forMap(element, "thing").text("name");
            const auto found = expected.find(read.toStdString());
            ASSERT_NE(found, expected.end()) << read.toStdString();
            EXPECT_EQ(read, element["name"].text());
        }
    }
}

// A text handed out again is the caller's own: changing it changes no other reading.
TEST(RepeatedTexts, AreTheCallersOwn)
{
    std::optional<QString> first = readName(R"({"name": "Margherita"})");
    ASSERT_TRUE(first);
    first->append(QStringLiteral(" (large)"));
    first->data()[0] = QLatin1Char('X');
    EXPECT_EQ(readName(R"({"name": "Margherita"})"), QStringLiteral("Margherita"));
    EXPECT_EQ(*first, QStringLiteral("Xargherita (large)"));
}

TEST(RepeatedTexts, KeepEmptyAndMissingApart)
{
    const std::optional<QString> empty = readName(R"({"name": ""})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(*empty, QString::fromUtf8("", 0));
    EXPECT_EQ(empty->isNull(), QString::fromUtf8("", 0).isNull());
    EXPECT_FALSE(readName(R"({"name": null})"));
    EXPECT_FALSE(readName(R"({})"));
}

// --- Records with many parts ------------------------------------------------------------------

// A box of twenty parts whose last part names its owner, a holder. Read from the owner itself the
// part's owner is cut (it is being read further up); read from another holder it is there. A box
// asks about more resources than a reading remembers one by one, so what it asked about is kept
// as a mask: that mask must still say it asked about the owner.
struct Owner
{
    QString id;
    static Owner fromJson(const Resource &resource)
    {
        return Owner { RecordReader(resource, "holder").id() };
    }
};

struct Part
{
    QString id;
    std::optional<Owner> owner;
    static Part fromJson(const Resource &resource, const Included &included)
    {
        const RecordReader in(resource, "part");
        return Part { in.id(), in.toOne<Owner>("owner", included) };
    }
};

struct Box
{
    QList<Part> parts;
    static Box fromJson(const Resource &resource, const Included &included)
    {
        const RecordReader in(resource, "box");
        return Box { in.toMany<Part>("parts", included).value_or(QList<Part>()) };
    }
};

std::optional<Box> readHolderBox(const Resource &resource, const Included &included)
{
    return RecordReader(resource, "holder").toOne<Box>("box", included);
}

QByteArray holder(const char *id)
{
    return QByteArray(R"({"type":"holder","id":")") + id
        + R"(","relationships":{"box":{"data":{"type":"box","id":"x"}}}})";
}

TEST(ManyParts, AreReadAgainWhereTheirOwnerIsOnThePath)
{
    QByteArray parts;
    QByteArray partRefs;
    for (int i = 0; i < 20; ++i) {
        const QByteArray id = QByteArray::number(i);
        const QByteArray owner
            = i == 19 ? R"({"owner":{"data":{"type":"holder","id":"p"}}})" : QByteArray("{}");
        parts += R"(,{"type":"part","id":")" + id + R"(","relationships":)" + owner + "}";
        partRefs += QByteArray(i ? "," : "") + R"({"type":"part","id":")" + id + "\"}";
    }
    const QByteArray body = "{\"data\":[" + holder("p") + "," + holder("q") + "," + holder("p")
        + "," + holder("q") + R"(],"included":[)" + holder("p") + "," + holder("q")
        + R"(,{"type":"box","id":"x","relationships":{"parts":{"data":[)" + partRefs + "]}}}"
        + parts + "]}";
    const ServerDocument doc = ServerDocument::parse(body);
    const QList<Resource> holders = doc.resources();
    ASSERT_EQ(holders.size(), 4);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::optional<Box> box = readHolderBox(holders[round], doc.included());
        ASSERT_TRUE(box);
        ASSERT_EQ(box->parts.size(), 20);
        const bool fromOwner = round % 2 == 0;
        EXPECT_EQ(box->parts[19].owner.has_value(), !fromOwner);
        if (!fromOwner) {
            EXPECT_EQ(box->parts[19].owner->id, QStringLiteral("p"));
        }
        EXPECT_EQ(box->parts[18].id, QStringLiteral("18"));
    }
}

// --- Tables kept between documents --------------------------------------------------------------

// A named thing that many holders refer to, so that a reading keeps it and hands it out again.
struct Thing
{
    QString name;
    static Thing fromJson(const Resource &resource)
    {
        return Thing { RecordReader(resource, "thing").text("name") };
    }
};

std::optional<Thing> readHolderThing(const Resource &resource, const Included &included)
{
    return RecordReader(resource, "holder").toOne<Thing>("thing", included);
}

// Two holders of one thing, in the same places of the document each time; `things` lists the
// included things as "id:name" (the holders point at the first).
QByteArray thingPage(const QList<QByteArray> &things)
{
    const QByteArray first = things.first().split(':').first();
    const QByteArray holderJson = R"({"type":"holder","id":"h","relationships":{"thing":{"data":)"
                                  R"({"type":"thing","id":")"
        + first + R"("}}}})";
    QByteArray included;
    for (const QByteArray &thing : things) {
        const QList<QByteArray> parts = thing.split(':');
        included += QByteArray(included.isEmpty() ? "" : ",") + R"({"type":"thing","id":")"
            + parts[0] + R"(","attributes":{"name":")" + parts[1] + R"("}})";
    }
    return "{\"data\":[" + holderJson + "," + holderJson + "],\"included\":[" + included + "]}";
}

std::vector<QString> readThings(const ServerDocument &doc)
{
    std::vector<QString> names;
    for (const Resource &resource : doc.resources()) {
        const std::optional<Thing> thing = readHolderThing(resource, doc.included());
        names.push_back(thing ? thing->name : QStringLiteral("-"));
    }
    return names;
}

// A document read after another (which may reuse the first one's tables) finds only its own
// resources and never hands out a record kept while reading the first, whether the first is
// gone or still held.
TEST(KeptTables, NeverCarryAReadingIntoTheNextDocument)
{
    const std::vector<QString> first = { QStringLiteral("apple"), QStringLiteral("apple") };
    const std::vector<QString> second = { QStringLiteral("pear"), QStringLiteral("pear") };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            const ServerDocument a = ServerDocument::parse(thingPage({ "t1:apple", "t2:plum" }));
            EXPECT_EQ(readThings(a), first);
            EXPECT_TRUE(a.included().contains("thing", "t2"));
        }
        const ServerDocument b = ServerDocument::parse(thingPage({ "t1:pear" }));
        EXPECT_EQ(readThings(b), second);
        EXPECT_FALSE(b.included().contains("thing", "t2"));
        EXPECT_EQ(b.included().size(), 1);
        // Read while the other is still held: each keeps its own.
        const ServerDocument c = ServerDocument::parse(thingPage({ "t1:fig", "t2:kiwi" }));
        EXPECT_EQ(
            readThings(c), (std::vector<QString> { QStringLiteral("fig"), QStringLiteral("fig") }));
        EXPECT_EQ(readThings(b), second);
    }
}

// --- Memo table -------------------------------------------------------------------------------

// Keys that differ only in their kind or only in their place are different keys, through growth.
TEST(MemoTable, KeepsEveryKeyApartThroughGrowth)
{
    MemoTable<int> table;
    const char kinds[3] = {};
    for (int i = 0; i < 5000; ++i) {
        table[{ i, &kinds[i % 3] }] = i;
        table[{ i, &kinds[(i + 1) % 3] }] = -i;
    }
    EXPECT_EQ(table.size(), 10000U);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_NE(table.find({ i, &kinds[i % 3] }), nullptr) << i;
        EXPECT_EQ(*table.find({ i, &kinds[i % 3] }), i);
        EXPECT_EQ(*table.find({ i, &kinds[(i + 1) % 3] }), -i);
        EXPECT_EQ(table.find({ i, &kinds[(i + 2) % 3] }), nullptr);
    }
    EXPECT_EQ(table.find({ 5000, &kinds[0] }), nullptr);
    // Asking again for a key that is there gives its value, not a new one.
    table[{ 7, &kinds[1] }] += 100;
    EXPECT_EQ(*table.find({ 7, &kinds[1] }), 107);
    EXPECT_EQ(table.size(), 10000U);
}

TEST(MemoTable, EmptyFindsNothing)
{
    const MemoTable<int> table;
    const char kind = 0;
    EXPECT_EQ(table.find({ 0, &kind }), nullptr);
}

} // namespace
