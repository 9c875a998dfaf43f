#include "server/json/json_errors.h"
#include "server/json/record_reader.h"
#include "server/json/server_document.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A small record family shaped like the real ones: a person with a to-one "best_friend" and a
// to-many "friends", so cyclic documents can be built.
struct Person
{
    QString id;
    QString name;
    std::optional<QString> nickname;
    std::shared_ptr<Person> bestFriend;
    std::optional<QList<Person>> friends;

    static Person fromJson(const Resource &r, const Included &inc)
    {
        RecordReader in(r, "person");
        Person p;
        p.id = in.id();
        p.name = in.text("name");
        p.nickname = in.optionalText("nickname");
        if (auto best = in.toOne<Person>("best_friend", inc)) {
            p.bestFriend = std::make_shared<Person>(std::move(*best));
        }
        p.friends = in.toMany<Person>("friends", inc);
        return p;
    }
};

ServerDocument document(const char *json)
{
    return ServerDocument::parse(QByteArrayView(json));
}

// One key, one read, the value the key holds, and whether it must fail (and how).
enum class Outcome { ok, typeError, formatError };
struct KeyCase
{
    const char *name;
    const char *value; // JSON text of the attribute "k"; nullptr for the key missing
    std::function<QString(const RecordReader &)> read;
    Outcome outcome;
    QString expected;
};

class RecordReaderKinds : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(RecordReaderKinds, AppliesTheKindRules)
{
    const KeyCase &c = GetParam();
    const QByteArray attributes
        = c.value ? QByteArray("{\"k\": ") + c.value + "}" : QByteArray("{}");
    const ServerDocument doc = ServerDocument::parse(
        R"({"data": {"type": "thing", "id": "1", "attributes": )" + attributes + "}}");
    const RecordReader in(doc.resource(), "thing");
    switch (c.outcome) {
    case Outcome::ok:
        EXPECT_EQ(c.read(in), c.expected);
        break;
    case Outcome::typeError:
        try {
            c.read(in);
            ADD_FAILURE() << "no failure";
        } catch (const JsonTypeError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("thing: \"k\""))) << e.what();
        }
        break;
    case Outcome::formatError:
        EXPECT_THROW(c.read(in), JsonFormatError);
        break;
    }
}

QString show(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("none");
}
template<class T> QString show(const std::optional<T> &v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}

const auto text = [](const RecordReader &in) { return in.text("k"); };
const auto optText = [](const RecordReader &in) { return show(in.optionalText("k")); };
const auto integer = [](const RecordReader &in) { return QString::number(in.integer("k")); };
const auto optInt = [](const RecordReader &in) { return show(in.optionalInt("k")); };
const auto decimal = [](const RecordReader &in) { return QString::number(in.decimal("k")); };
const auto optDecimal = [](const RecordReader &in) { return show(in.optionalDecimal("k")); };
const auto optBool = [](const RecordReader &in) {
    const auto v = in.optionalBool("k");
    return v ? QString(*v ? "true" : "false") : QStringLiteral("none");
};
const auto isTrue = [](const RecordReader &in) { return QString(in.isTrue("k") ? "yes" : "no"); };
const auto textForm = [](const RecordReader &in) { return show(in.optionalTextForm("k")); };
const auto lenientInt = [](const RecordReader &in) { return show(in.lenientInt("k")); };
const auto lenientDecimal = [](const RecordReader &in) { return show(in.lenientDecimal("k")); };
const auto decimalText
    = [](const RecordReader &in) { return QString::number(in.decimalText("k")); };
const auto color
    = [](const RecordReader &in) { return QString::number(in.color("k", 0xFF2196F3), 16); };
const auto dateTime
    = [](const RecordReader &in) { return in.dateTime("k").toUTC().toString(Qt::ISODate); };

INSTANTIATE_TEST_SUITE_P(Table, RecordReaderKinds,
    ::testing::Values(KeyCase { "text", "\"a\"", text, Outcome::ok, "a" },
        KeyCase { "textMissing", nullptr, text, Outcome::typeError, {} },
        KeyCase { "textNull", "null", text, Outcome::typeError, {} },
        KeyCase { "textNumber", "7", text, Outcome::typeError, {} },
        KeyCase { "optTextNull", "null", optText, Outcome::ok, "none" },
        KeyCase { "optTextMissing", nullptr, optText, Outcome::ok, "none" },
        KeyCase { "optTextBool", "true", optText, Outcome::typeError, {} },
        KeyCase { "integer", "51", integer, Outcome::ok, "51" },
        KeyCase { "integerFromDecimal", "51.0", integer, Outcome::typeError, {} },
        KeyCase { "integerFromText", "\"51\"", integer, Outcome::typeError, {} },
        KeyCase { "integerTooBig", "18446744073709551615", integer, Outcome::typeError, {} },
        KeyCase { "optIntAbsent", nullptr, optInt, Outcome::ok, "none" },
        KeyCase { "optIntDecimal", "2.5", optInt, Outcome::typeError, {} },
        KeyCase { "decimal", "2.5", decimal, Outcome::ok, "2.5" },
        KeyCase { "decimalFromInteger", "0", decimal, Outcome::ok, "0" },
        KeyCase { "decimalFromText", "\"2.5\"", decimal, Outcome::typeError, {} },
        KeyCase { "optDecimalNull", "null", optDecimal, Outcome::ok, "none" },
        KeyCase { "optBool", "false", optBool, Outcome::ok, "false" },
        KeyCase { "optBoolFromInt", "0", optBool, Outcome::typeError, {} },
        KeyCase { "isTrue", "true", isTrue, Outcome::ok, "yes" },
        KeyCase { "isTrueFromText", "\"true\"", isTrue, Outcome::ok, "no" },
        KeyCase { "isTrueMissing", nullptr, isTrue, Outcome::ok, "no" },
        KeyCase { "textFormInteger", "7", textForm, Outcome::ok, "7" },
        KeyCase { "textFormText", "\"7\"", textForm, Outcome::ok, "7" },
        KeyCase { "textFormNull", "null", textForm, Outcome::ok, "none" },
        KeyCase { "lenientIntText", "\" 12 \"", lenientInt, Outcome::ok, "12" },
        KeyCase { "lenientIntWord", "\"twelve\"", lenientInt, Outcome::ok, "none" },
        KeyCase { "lenientIntList", "[1]", lenientInt, Outcome::ok, "none" },
        KeyCase { "lenientDecimalText", "\"3\"", lenientDecimal, Outcome::ok, "3" },
        KeyCase { "decimalText", "\" 4.20 \"", decimalText, Outcome::ok, "4.2" },
        KeyCase { "decimalTextWord", "\"abc\"", decimalText, Outcome::formatError, {} },
        KeyCase { "decimalTextNumber", "4.2", decimalText, Outcome::typeError, {} },
        KeyCase { "colorDefault", nullptr, color, Outcome::ok, "ff2196f3" },
        KeyCase { "color", "\"#0a0B0c\"", color, Outcome::ok, "ff0a0b0c" },
        KeyCase { "colorShort", "\"#fff\"", color, Outcome::formatError, {} },
        KeyCase { "colorNumber", "255", color, Outcome::typeError, {} },
        KeyCase {
            "dateTime", "\"2024-05-01T10:00:00Z\"", dateTime, Outcome::ok, "2024-05-01T10:00:00Z" },
        KeyCase { "dateTimeMissing", nullptr, dateTime, Outcome::typeError, {} },
        KeyCase { "dateTimeWord", "\"soon\"", dateTime, Outcome::formatError, {} }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RecordReader, ChecksTheResourceType)
{
    const ServerDocument doc = document(R"({"data": {"type": "order", "id": "1"}})");
    try {
        RecordReader in(doc.resource(), "customer");
        FAIL();
    } catch (const InvalidTypeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid type"));
        EXPECT_EQ(e.found(), QStringLiteral("order"));
    }
    try {
        RecordReader in(doc.resource(), "shift", TypeCheck::expectedGot);
        FAIL();
    } catch (const InvalidTypeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid type: expected shift, got order"));
    }
    EXPECT_NO_THROW(RecordReader(doc.resource(), "customer", TypeCheck::none));
}

TEST(RecordReader, RequiresATextId)
{
    const ServerDocument doc = document(R"({"data": {"type": "person", "id": 7}})");
    const RecordReader in(doc.resource(), "person");
    EXPECT_THROW(in.id(), JsonTypeError);
}

TEST(RecordReader, ResolvesRelationshipsThroughTheIncludedIndex)
{
    const ServerDocument doc = document(R"({
        "data": {"type": "person", "id": "1", "attributes": {"name": "Ann"},
                 "relationships": {
                     "best_friend": {"data": {"type": "person", "id": "2"}},
                     "friends": {"data": [{"type": "person", "id": "3"},
                                          {"type": "person", "id": "404"},
                                          {"type": "person", "id": 2},
                                          {"type": "person", "id": "2"}]}}},
        "included": [
            {"type": "person", "id": "2", "attributes": {"name": "Bob"},
             "relationships": {"friends": {"data": []}}},
            {"type": "person", "id": "3", "attributes": {"name": "Cid"},
             "relationships": {"best_friend": {"data": null}}}]})");
    const Person ann = Person::fromJson(doc.resource(), doc.included());
    ASSERT_TRUE(ann.bestFriend);
    EXPECT_EQ(ann.bestFriend->name, QStringLiteral("Bob"));
    ASSERT_TRUE(ann.bestFriend->friends) << "data [] is an empty list";
    EXPECT_TRUE(ann.bestFriend->friends->isEmpty());
    ASSERT_TRUE(ann.friends);
    QStringList names;
    for (const Person &p : *ann.friends) {
        names << p.name;
    }
    // Not included (404) and numeric ids (2) are skipped.
    EXPECT_EQ(names, (QStringList { "Cid", "Bob" }));
    EXPECT_FALSE(ann.friends->at(0).bestFriend);
    EXPECT_FALSE(ann.friends->at(0).friends) << "no relationship gives no list at all";
}

TEST(RecordReader, CyclicDocumentsTerminate)
{
    // 1 -> 2 -> 3 -> 1 and 2 <-> 2: a reference back onto the path reads as not included.
    const ServerDocument doc = document(R"({
        "data": {"type": "person", "id": "1", "attributes": {"name": "A"},
                 "relationships": {"best_friend": {"data": {"type": "person", "id": "2"}}}},
        "included": [
            {"type": "person", "id": "1", "attributes": {"name": "A"},
             "relationships": {"best_friend": {"data": {"type": "person", "id": "2"}}}},
            {"type": "person", "id": "2", "attributes": {"name": "B"},
             "relationships": {"best_friend": {"data": {"type": "person", "id": "3"}},
                               "friends": {"data": [{"type": "person", "id": "2"},
                                                    {"type": "person", "id": "3"}]}}},
            {"type": "person", "id": "3", "attributes": {"name": "C"},
             "relationships": {"best_friend": {"data": {"type": "person", "id": "1"}},
                               "friends": {"data": [{"type": "person", "id": "2"}]}}}]})");
    const Person a = Person::fromJson(doc.resource(), doc.included());
    ASSERT_TRUE(a.bestFriend);
    const Person &b = *a.bestFriend;
    ASSERT_TRUE(b.bestFriend);
    const Person &c = *b.bestFriend;
    EXPECT_EQ(c.name, QStringLiteral("C"));
    EXPECT_FALSE(c.bestFriend) << "A is on the path";
    EXPECT_EQ(c.friends->size(), 0) << "B is on the path";
    // B's own friends: itself is skipped, C is read (with B and A still on the path).
    ASSERT_EQ(b.friends->size(), 1);
    EXPECT_EQ(b.friends->at(0).name, QStringLiteral("C"));

    // The path is unwound afterwards: the same document reads the same way again.
    const Person again = Person::fromJson(doc.resource(), doc.included());
    EXPECT_TRUE(again.bestFriend && again.bestFriend->bestFriend);
}

TEST(RecordReader, RequiredRelationshipsAndMalformedLinkageFail)
{
    const ServerDocument doc = document(R"({
        "data": {"type": "person", "id": "1",
                 "relationships": {"a": {"data": {"type": "person", "id": "9"}},
                                   "b": {"data": {"type": "person", "id": "2"}},
                                   "c": {"data": "oops"}, "d": {"data": {"type": "person", "id": "2"}},
                                   "e": 5}},
        "included": [{"type": "person", "id": "2", "attributes": {"name": "B"}}]})");
    const RecordReader in(doc.resource(), "person");
    const Included &inc = doc.included();
    EXPECT_THROW(in.requiredToOne<Person>("a", inc), JsonTypeError) << "not included";
    EXPECT_THROW(in.requiredToOne<Person>("missing", inc), JsonTypeError);
    EXPECT_EQ(in.requiredToOne<Person>("b", inc).name, QStringLiteral("B"));
    EXPECT_THROW(in.toOne<Person>("c", inc), JsonTypeError);
    EXPECT_THROW(in.toMany<Person>("d", inc), JsonTypeError) << "to-many data must be a list";
    EXPECT_THROW(in.toOne<Person>("e", inc), JsonTypeError);
}

TEST(RecordReader, ANestedFailureFailsTheParent)
{
    const ServerDocument doc = document(R"({
        "data": {"type": "person", "id": "1", "attributes": {"name": "A"},
                 "relationships": {"best_friend": {"data": {"type": "person", "id": "2"}}}},
        "included": [{"type": "person", "id": "2", "attributes": {"name": 5}}]})");
    try {
        Person::fromJson(doc.resource(), doc.included());
        FAIL();
    } catch (const JsonTypeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("person: \"name\" must be text, got integer"));
    }
    // The failure unwound the reading path.
    EXPECT_FALSE(doc.included().isOnPath("person", "1"));
    EXPECT_FALSE(doc.included().isOnPath("person", "2"));
}

} // namespace
