/*
 * Runs RecordReader over small JSON documents and compares what it reads, or how it fails, with
 * what is expected. A document is parsed from text, a reader is opened on its resource or on a
 * nested map under a type name, and values are then asked for by key. The value readers are driven
 * by a table of rows; relationships, nested maps and required lists have tests of their own built
 * on small record types. Following a relationship also needs the document's included index, which
 * keeps the path of resources being read, so nested reads share that state and must leave it as
 * they found it.
 */
#include "record_cases.h"
#include "server/json/json_errors.h"
#include "server/json/record_reader.h"
#include "server/json/server_document.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::expectFailure;
using testing_support::Failure;

// A small record family shaped like the real ones: a person with a to-one "best_friend" and a
// to-many "friends", so cyclic documents can be built.
struct Person
{
    QString id;
    QString name;
    // Holds no value both when the key is missing and when it is null; any other non-text value is
    // a type failure.
    std::optional<QString> nickname;
    // A pointer because a Person cannot hold another Person by value. It stays null when the
    // relationship is absent or null, or when its target is not included or is already being read
    // further up.
    std::shared_ptr<Person> bestFriend;
    // No value means the relationship was absent, while an empty list means it was there but gave
    // no records, either because data was [] or because its references were skipped.
    std::optional<QList<Person>> friends;

    // Recursive through the reader: toOne and toMany call this function again for the resource a
    // reference names. The same index has to be handed down, since the path it keeps is what ends
    // a cycle.
    static Person fromJson(const Resource &r, const Included &inc)
    {
        // The constructor compares the resource's type with "person" and throws before a key is
        // read. The same word later opens the failure messages.
        RecordReader in(r, "person");
        Person p;
        p.id = in.id();
        p.name = in.text("name");
        p.nickname = in.optionalText("nickname");
        // Empty for a missing, null or unresolvable reference, which leaves bestFriend null; a
        // malformed one throws instead. The nested record is complete by now, so it can be moved
        // to the heap.
        if (auto best = in.toOne<Person>("best_friend", inc)) {
            p.bestFriend = std::make_shared<Person>(std::move(*best));
        }
        p.friends = in.toMany<Person>("friends", inc);
        return p;
    }
};

// A related record that needs nothing from the included index.
struct Label
{
    QString text;

    // Takes the resource alone, unlike Person::fromJson. The reader's relationship methods accept
    // either form, and this type keeps the shorter one covered.
    static Label fromJson(const Resource &r)
    {
        const RecordReader in(r, "label");
        return { in.text("text") };
    }
};

// Nested maps: one with a flat form of its own, one read by its plain reader.
struct Line
{
    QString name;
    // The flat form, which optionalObject and objects use for Line when the caller passes no
    // reader of its own.
    static Line fromInlineJson(JsonValue map)
    {
        // A map has no type to check, so "line" serves only to name the record in failures, as in:
        // line: "name" must be text, got integer. forMap also refuses a value that is not a map.
        return { RecordReader::forMap(map, "line").text("name") };
    }
};
struct Size
{
    qint64 width = 0;
    // Takes a JsonValue rather than a Resource, so it can serve a nested map; with no
    // fromInlineJson here, the reader falls back to it.
    static Size fromJson(JsonValue map)
    {
        return { RecordReader::forMap(map, "size").integer("w") };
    }
};

// The view is measured up to the terminating null, so this suits literals without embedded nulls.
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
    // Returns text whatever the kind read, so that one table and one comparison can serve texts,
    // numbers, colours and dates alike.
    std::function<QString(const RecordReader &)> read;
    Outcome outcome;
    // For an ok row, the value as text. For a failing row, the whole message, or empty when the
    // wording is not compared and only the kind of failure matters.
    QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase;
// without it a failing row would be printed as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecordReaderKinds : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(RecordReaderKinds, AppliesTheKindRules)
{
    const KeyCase &c = GetParam();
    // Keeps a missing key apart from a null one: nullptr gives {}, while the text null gives {"k":
    // null}. The value is pasted in as JSON, so a text row has to bring its own quotes.
    const QByteArray attributes
        = c.value ? QByteArray("{\"k\": ") + c.value + "}" : QByteArray("{}");
    // The closing "}}" ends data and the document: for the value 7 the attributes become {"k": 7}.
    // The joined text is a temporary that is gone after this statement, while the reads come
    // later.
    const ServerDocument doc = ServerDocument::parse(
        R"({"data": {"type": "thing", "id": "1", "attributes": )" + attributes + "}}");
    const RecordReader in(doc.resource(), "thing");
    switch (c.outcome) {
    case Outcome::ok:
        // Nothing is caught here, so a reader that throws on an ok row fails the test through
        // GoogleTest's own handling of exceptions.
        EXPECT_EQ(c.read(in), c.expected);
        break;
    case Outcome::typeError:
        try {
            c.read(in);
            // Reached only when the read returned normally. An exception of an unrelated type
            // passes the handler below and fails the row as well.
            ADD_FAILURE() << "no failure";
        } catch (const JsonTypeError &e) {
            // Checked even for rows without an expected message: a type failure must begin by
            // naming the record and the key.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("thing: \"k\""))) << e.what();
            if (!c.expected.isEmpty()) {
                EXPECT_EQ(e.message(), c.expected);
            }
        }
        break;
    case Outcome::formatError:
        try {
            c.read(in);
            ADD_FAILURE() << "no failure";
        } catch (const JsonFormatError &e) {
            // No common beginning is checked here, because format messages differ in shape: a bad
            // decimal starts with "Invalid double:" and names the record and key at the end.
            if (!c.expected.isEmpty()) {
                EXPECT_EQ(e.message(), c.expected);
            }
        }
        break;
    }
}

// The show overloads turn an optional into text, with "none" standing for no value, so absence can
// be written in the table like any other result.
QString show(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("none");
}
// Serves the integer and decimal optionals. The overloads for QString and bool are not templates
// and win over this one for their own types.
template<class T> QString show(const std::optional<T> &v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}

const auto text = [](const RecordReader &in) { return in.text("k"); };
const auto optText = [](const RecordReader &in) { return show(in.optionalText("k")); };
const auto integer = [](const RecordReader &in) { return QString::number(in.integer("k")); };
// The expect methods hand back no value, so "checked" only records that the call returned without
// throwing.
const auto expectText = [](const RecordReader &in) {
    in.expectText("k");
    return QStringLiteral("checked");
};
const auto expectOptText = [](const RecordReader &in) {
    in.expectOptionalText("k");
    return QStringLiteral("checked");
};
const auto expectParsedInt = [](const RecordReader &in) {
    in.expectParsedInteger("k");
    return QStringLiteral("checked");
};
// The brackets tell an empty list, "[]", from no list at all, "none".
const auto texts = [](const RecordReader &in) {
    const auto v = in.optionalTexts("k");
    return v ? QStringLiteral("[%1]").arg(v->join(',')) : QStringLiteral("none");
};
const auto optInt = [](const RecordReader &in) { return show(in.optionalInteger("k")); };
const auto decimal = [](const RecordReader &in) { return QString::number(in.decimal("k")); };
const auto optDecimal = [](const RecordReader &in) { return show(in.optionalDecimal("k")); };
// Has to come before optBool and lenientBool: argument-dependent lookup would not search this
// namespace for a std::optional<bool>, so declared later it would be missed and the template would
// show true as "1".
QString show(const std::optional<bool> &v)
{
    return v ? QString(*v ? "true" : "false") : QStringLiteral("none");
}

const auto optBool = [](const RecordReader &in) { return show(in.optionalBoolean("k")); };
const auto lenientBool = [](const RecordReader &in) { return show(in.lenientBoolean("k")); };
const auto textForm = [](const RecordReader &in) { return show(in.optionalTextForm("k")); };
const auto lenientInt = [](const RecordReader &in) { return show(in.lenientInteger("k")); };
const auto parsedInt
    = [](const RecordReader &in) { return QString::number(in.parsedInteger("k")); };
const auto parsedDecimal
    = [](const RecordReader &in) { return QString::number(in.parsedDecimal("k")); };
const auto lenientDecimal = [](const RecordReader &in) { return show(in.lenientDecimal("k")); };
const auto decimalText
    = [](const RecordReader &in) { return QString::number(in.decimalText("k")); };
// Shown in base 16 so the alpha byte is visible: "#0a0B0c" has six digits and is expected as
// ff0a0b0c, with a full alpha put in front.
const auto optColor = [](const RecordReader &in) {
    const auto v = in.optionalColor("k");
    return v ? QString::number(*v, 16) : QStringLiteral("none");
};
// Converted to UTC so the expected text does not depend on the time zone of the machine: 10:00 at
// +02:00 is shown as 08:00Z.
QString show(const QDateTime &v)
{
    return v.toUTC().toString(Qt::ISODate);
}
const auto dateTime = [](const RecordReader &in) { return show(in.dateTime("k")); };
const auto optDateTime = [](const RecordReader &in) {
    const auto v = in.optionalDateTime("k");
    return v ? show(*v) : QStringLiteral("none");
};
const auto parsedDateTime = [](const RecordReader &in) { return show(in.parsedDateTime("k")); };
const auto localDateTime = [](const RecordReader &in) {
    const auto v = in.lenientLocalDateTime("k");
    // The time spec is looked at before show converts the value to UTC, since afterwards a local
    // time could no longer be told from another.
    return v ? QString(v->timeSpec() == Qt::LocalTime ? "local " : "other ") + show(*v)
             : QStringLiteral("none");
};

// Plain readers fail on a missing key, null or another JSON type. Optional ones turn missing and
// null into "none" but still fail on a wrong type, and lenient ones give "none" for whatever they
// cannot use. Integer is strict: 51.0 is refused, and so is 18446744073709551615, which is 2^64 -
// 1 and does not fit a signed 64-bit number. The parsed readers take text too: " 0x1F " is trimmed
// and read as hexadecimal, 1 * 16 + 15 = 31, and 7.9 is cut to 7, not rounded. Text that cannot be
// parsed is a format failure.
INSTANTIATE_TEST_SUITE_P(Table, RecordReaderKinds,
    ::testing::Values(KeyCase { "text", "\"a\"", text, Outcome::ok, "a" },
        KeyCase { "textMissing", nullptr, text, Outcome::typeError, {} },
        KeyCase { "textNull", "null", text, Outcome::typeError, {} },
        KeyCase { "textNumber", "7", text, Outcome::typeError, {} },
        KeyCase { "optTextNull", "null", optText, Outcome::ok, "none" },
        KeyCase { "optTextMissing", nullptr, optText, Outcome::ok, "none" },
        KeyCase { "optTextBool", "true", optText, Outcome::typeError, {} },
        KeyCase { "texts", R"(["a", "b"])", texts, Outcome::ok, "[a,b]" },
        KeyCase { "textsEmpty", "[]", texts, Outcome::ok, "[]" },
        KeyCase { "textsNull", "null", texts, Outcome::ok, "none" },
        KeyCase { "textsWithANumber", R"(["a", 1])", texts, Outcome::typeError,
            "thing: \"k\" must hold only texts" },
        KeyCase { "textsAText", "\"a\"", texts, Outcome::typeError,
            "thing: \"k\" must be list, got text" },
        KeyCase { "expectText", "\"a\"", expectText, Outcome::ok, "checked" },
        KeyCase { "expectTextMissing", nullptr, expectText, Outcome::typeError,
            "thing: \"k\" is required (text)" },
        KeyCase { "expectOptTextNull", "null", expectOptText, Outcome::ok, "checked" },
        KeyCase { "expectOptTextNumber", "1", expectOptText, Outcome::typeError,
            "thing: \"k\" must be text, got integer" },
        KeyCase { "expectParsedIntText", "\"12\"", expectParsedInt, Outcome::ok, "checked" },
        KeyCase { "expectParsedIntWord", "\"x\"", expectParsedInt, Outcome::formatError, {} },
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
        KeyCase { "optBoolMissing", nullptr, optBool, Outcome::ok, "none" },
        KeyCase { "lenientBool", "true", lenientBool, Outcome::ok, "true" },
        KeyCase { "lenientBoolFromText", "\"true\"", lenientBool, Outcome::ok, "none" },
        KeyCase { "lenientBoolMissing", nullptr, lenientBool, Outcome::ok, "none" },
        KeyCase { "textFormInteger", "7", textForm, Outcome::ok, "7" },
        KeyCase { "textFormText", "\"7\"", textForm, Outcome::ok, "7" },
        KeyCase { "textFormNull", "null", textForm, Outcome::ok, "none" },
        KeyCase { "lenientIntText", "\" 12 \"", lenientInt, Outcome::ok, "12" },
        KeyCase { "lenientIntWord", "\"twelve\"", lenientInt, Outcome::ok, "none" },
        KeyCase { "lenientIntList", "[1]", lenientInt, Outcome::ok, "none" },
        KeyCase { "lenientDecimalText", "\"3\"", lenientDecimal, Outcome::ok, "3" },
        KeyCase { "parsedIntFromText", "\" 0x1F \"", parsedInt, Outcome::ok, "31" },
        KeyCase { "parsedIntFromDecimal", "7.9", parsedInt, Outcome::ok, "7" },
        KeyCase { "parsedIntMissing", nullptr, parsedInt, Outcome::typeError,
            "thing: \"k\" is required (whole number)" },
        KeyCase { "parsedIntWord", "\"seven\"", parsedInt, Outcome::formatError,
            "thing: \"k\" is not a whole number: \"seven\"" },
        KeyCase { "parsedIntBool", "true", parsedInt, Outcome::typeError,
            "thing: \"k\" must be a whole number, got true/false" },
        KeyCase { "parsedDecimalFromText", "\"2.50\"", parsedDecimal, Outcome::ok, "2.5" },
        KeyCase { "parsedDecimalNull", "null", parsedDecimal, Outcome::typeError,
            "thing: \"k\" is required (number)" },
        KeyCase { "parsedDecimalWord", "\"cheap\"", parsedDecimal, Outcome::formatError,
            "Invalid double: \"cheap\" (thing: \"k\")" },
        KeyCase { "parsedDecimalList", "[]", parsedDecimal, Outcome::typeError,
            "thing: \"k\" must be a number, got list" },
        KeyCase { "decimalText", "\" 4.20 \"", decimalText, Outcome::ok, "4.2" },
        KeyCase { "decimalTextWord", "\"abc\"", decimalText, Outcome::formatError,
            "Invalid double: \"abc\" (thing: \"k\")" },
        KeyCase { "decimalTextNumber", "4.2", decimalText, Outcome::typeError, {} },
        KeyCase { "colorMissing", nullptr, optColor, Outcome::ok, "none" },
        KeyCase { "colorNull", "null", optColor, Outcome::ok, "none" },
        KeyCase { "color", "\"#0a0B0c\"", optColor, Outcome::ok, "ff0a0b0c" },
        KeyCase { "colorShort", "\"#fff\"", optColor, Outcome::formatError,
            "thing: \"k\" is not a colour: \"#fff\"" },
        KeyCase { "colorNumber", "255", optColor, Outcome::typeError,
            "thing: \"k\" must be a colour text, got integer" },
        KeyCase {
            "dateTime", "\"2024-05-01T10:00:00Z\"", dateTime, Outcome::ok, "2024-05-01T10:00:00Z" },
        KeyCase { "dateTimeMissing", nullptr, dateTime, Outcome::typeError,
            "thing: \"k\" is required (text)" },
        KeyCase { "dateTimeNumber", "1714557600", dateTime, Outcome::typeError,
            "thing: \"k\" must be text, got integer" },
        KeyCase { "dateTimeWord", "\"soon\"", dateTime, Outcome::formatError,
            "thing: \"k\" is not a date-time: \"soon\"" },
        KeyCase { "optDateTimeNull", "null", optDateTime, Outcome::ok, "none" },
        KeyCase { "optDateTimeWord", "\"soon\"", optDateTime, Outcome::formatError, {} },
        KeyCase { "parsedDateTime", "\"2024-05-01T10:00:00+02:00\"", parsedDateTime, Outcome::ok,
            "2024-05-01T08:00:00Z" },
        KeyCase { "parsedDateTimeMissing", nullptr, parsedDateTime, Outcome::typeError,
            "thing: \"k\" is required (date-time)" },
        KeyCase { "parsedDateTimeWord", "\"soon\"", parsedDateTime, Outcome::formatError,
            "thing: \"k\" is not a date-time" },
        KeyCase { "parsedDateTimeNumber", "5", parsedDateTime, Outcome::formatError,
            "thing: \"k\" is not a date-time" },
        KeyCase { "localDateTime", "\"2024-05-01T10:00:00Z\"", localDateTime, Outcome::ok,
            "local 2024-05-01T10:00:00Z" },
        KeyCase { "localDateTimeWord", "\"soon\"", localDateTime, Outcome::ok, "none" }),
    testing_support::rowName);

TEST(RecordReader, ChecksTheResourceType)
{
    const ServerDocument doc = document(R"({"data": {"type": "order", "id": "1"}})");
    try {
        // The constructor itself must throw, so FAIL is reached only if a reader was opened on the
        // wrong type.
        RecordReader in(doc.resource(), "customer");
        FAIL();
    } catch (const InvalidTypeError &e) {
        // The default check keeps its message short, and the type that was met is available only
        // through found().
        EXPECT_EQ(e.message(), QStringLiteral("Invalid type"));
        EXPECT_EQ(e.found(), QStringLiteral("order"));
    }
    try {
        // The same mismatch, but this mode writes both the expected and the found type into the
        // message.
        RecordReader in(doc.resource(), "shift", TypeCheck::expectedGot);
        FAIL();
    } catch (const InvalidTypeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid type: expected shift, got order"));
    }
    // With the check turned off, a reader for "customer" opens on an "order" without complaint.
    EXPECT_NO_THROW(RecordReader(doc.resource(), "customer", TypeCheck::none));
}

TEST(RecordReader, RequiresATextId)
{
    const ServerDocument doc = document(R"({"data": {"type": "person", "id": 7}})");
    const RecordReader in(doc.resource(), "person");
    // The number 7 is not converted to text. The reader was opened without trouble above, so a bad
    // id shows only once it is asked for.
    EXPECT_THROW((void)in.id(), JsonTypeError);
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
    // Bob is both the best friend and one of the friends. He is read twice into separate records,
    // because the first read has left the path before the list is read.
    const Person ann = Person::fromJson(doc.resource(), doc.included());
    ASSERT_TRUE(ann.bestFriend);
    EXPECT_EQ(ann.bestFriend->name, QStringLiteral("Bob"));
    // Bob has a friends relationship with data [], which has to survive as a list with no entries
    // rather than turn into no value.
    ASSERT_TRUE(ann.bestFriend->friends) << "data [] is an empty list";
    EXPECT_TRUE(ann.bestFriend->friends->isEmpty());
    ASSERT_TRUE(ann.friends);
    QStringList names;
    // The names follow the order of the references, 3 and then 2, not the order of the included
    // list, where 2 comes first.
    for (const Person &p : *ann.friends) {
        names << p.name;
    }
    // Not included (404) and numeric ids (2) are skipped.
    EXPECT_EQ(names, (QStringList { "Cid", "Bob" }));
    // Cid's best_friend is there with null data, which reads as nobody and not as a failure.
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
    // Person 1 is also in the included list, so C's reference back to it would resolve if only the
    // index were asked. It is the path that stops it, and so the root resource has to be on the
    // path too.
    const Person a = Person::fromJson(doc.resource(), doc.included());
    ASSERT_TRUE(a.bestFriend);
    const Person &b = *a.bestFriend;
    ASSERT_TRUE(b.bestFriend);
    const Person &c = *b.bestFriend;
    EXPECT_EQ(c.name, QStringLiteral("C"));
    EXPECT_FALSE(c.bestFriend) << "A is on the path";
    // The relationship exists and its one reference is skipped, so the result is an empty list and
    // not a missing one.
    EXPECT_EQ(c.friends->size(), 0) << "B is on the path";
    // B's own friends: itself is skipped, C is read (with B and A still on the path).
    ASSERT_EQ(b.friends->size(), 1);
    // C was already read as B's best friend, but that read is over and off the path, so C may be
    // read again here. Only resources still being read are refused, not those met before.
    EXPECT_EQ(b.friends->at(0).name, QStringLiteral("C"));

    // The path is unwound afterwards: the same document reads the same way again.
    const Person again = Person::fromJson(doc.resource(), doc.included());
    // The path lives in the document's index, not in a reader. An entry left behind by the first
    // read would make the second drop that person as if not included.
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
    // Person 1 has no name, which does no harm because only relationships are read from it.
    // Person::fromJson would fail on this resource.
    const RecordReader in(doc.resource(), "person");
    const Included &inc = doc.included();
    // The reference is well formed but nothing with id 9 is included. toOne would give an empty
    // result here; the required form turns that into a failure.
    EXPECT_THROW((void)in.requiredToOne<Person>("a", inc), JsonTypeError) << "not included";
    EXPECT_THROW((void)in.requiredToOne<Person>("missing", inc), JsonTypeError);
    EXPECT_EQ(in.requiredToOne<Person>("b", inc).name, QStringLiteral("B"));
    // Malformed data is a failure even for the optional reader; only absent, null or unresolved
    // references read as empty.
    EXPECT_THROW((void)in.toOne<Person>("c", inc), JsonTypeError);
    // The reference under "d" is valid for a to-one relationship and its target is included, so
    // only its shape, a map where a list belongs, makes this fail.
    EXPECT_THROW((void)in.toMany<Person>("d", inc), JsonTypeError) << "to-many data must be a list";
    // Here the relationship itself is a number, so there is no map in which to look for data.
    EXPECT_THROW((void)in.toOne<Person>("e", inc), JsonTypeError);
}

TEST(RecordReader, ANestedFailureFailsTheParent)
{
    const ServerDocument doc = document(R"({
        "data": {"type": "person", "id": "1", "attributes": {"name": "A"},
                 "relationships": {"best_friend": {"data": {"type": "person", "id": "2"}}}},
        "included": [{"type": "person", "id": "2", "attributes": {"name": 5}}]})");
    try {
        // The outer name is read first and is fine. The failure comes from person 2, whose name is
        // 5, and passes out through toOne instead of leaving bestFriend empty.
        Person::fromJson(doc.resource(), doc.included());
        FAIL();
    } catch (const JsonTypeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("person: \"name\" must be text, got integer"));
    }
    // The failure unwound the reading path.
    EXPECT_FALSE(doc.included().isOnPath("person", "1"));
    // Both levels are checked, since the exception passed through the nested read and the outer
    // one. An entry left over would hide that person from later reads of this document.
    EXPECT_FALSE(doc.included().isOnPath("person", "2"));
}

TEST(RecordReader, ReadsNestedMapsAsRecords)
{
    const ServerDocument doc = document(R"({"data": {"type": "thing", "id": "1", "attributes": {
        "line": {"name": "soup"}, "size": {"w": 3}, "none": null,
        "lines": [{"name": "a"}, {"name": "b"}], "empty": [], "bad": [{"name": "a"}, 7],
        "badLine": {"name": 7}}}})");
    const RecordReader in(doc.resource(), "thing");
    EXPECT_EQ(in.optionalObject<Line>("line")->name, QStringLiteral("soup"));
    EXPECT_EQ(in.optionalObject<Size>("size")->width, 3)
        << "a plain reader when there is no flat one";
    // A null value and a missing key both give an empty optional, without the map reader's name
    // check coming into play.
    EXPECT_FALSE(in.optionalObject<Line>("none"));
    EXPECT_FALSE(in.optionalObject<Line>("absent"));
    // A reader passed by the caller takes the place of the type's own, so "soup" comes back as
    // "SOUP".
    const auto upper = [](JsonValue map) {
        return Line { RecordReader::forMap(map, "line").text("name").toUpper() };
    };
    EXPECT_EQ(in.optionalObject<Line>("line", upper)->name, QStringLiteral("SOUP"));

    const QList<Line> lines = in.objects<Line>("lines");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].name, QStringLiteral("b"));
    // A required list may be empty; what it may not be is null or missing, as the failure for
    // "none" below shows.
    EXPECT_TRUE(in.objects<Line>("empty").isEmpty());
    // The optional form keeps the two apart: null gives no list, while [] gives a list without
    // entries.
    EXPECT_FALSE(in.optionalObjects<Line>("none"));
    ASSERT_TRUE(in.optionalObjects<Line>("empty"));
    EXPECT_EQ(in.optionalObjects<Line>("lines", upper)->at(0).name, QStringLiteral("A"));

    EXPECT_EQ(expectFailure([&] { (void)in.objects<Line>("none"); }, Failure::type),
        QStringLiteral("thing: \"none\" is required (list)"));
    // The first entry reads well, but the 7 after it fails the whole list: entries of a nested
    // list are not skipped as unresolved references are. The message says "line" because it comes
    // from the entry's reader.
    EXPECT_EQ(expectFailure([&] { (void)in.optionalObjects<Line>("bad"); }, Failure::type),
        QStringLiteral("line: expected a map, got integer"));
    // Here the message says "thing", because the outer reader refuses the list before a reader for
    // Line is involved.
    EXPECT_EQ(expectFailure([&] { (void)in.optionalObject<Line>("lines"); }, Failure::type),
        QStringLiteral("thing: \"lines\" must be map, got list"));
    // Although no record is handed back, the map is read in full, so a wrong value inside it is
    // still found.
    EXPECT_EQ(expectFailure([&] { in.expectOptionalObject<Line>("badLine"); }, Failure::type),
        QStringLiteral("line: \"name\" must be text, got integer"));
}

TEST(RecordReader, ReadsRelatedRecordsWithTheirOwnReader)
{
    const ServerDocument doc = document(R"({
        "data": {"type": "person", "id": "1",
                 "relationships": {"label": {"data": {"type": "label", "id": "9"}},
                                   "labels": {"data": [{"type": "label", "id": "9"},
                                                       {"type": "label", "id": "404"}]}}},
        "included": [{"type": "label", "id": "9", "attributes": {"text": "vip"}}]})");
    const RecordReader in(doc.resource(), "person");
    const Included &inc = doc.included();
    // Label::fromJson takes no index, yet it is reached through the same calls as Person, in the
    // optional, required and list forms.
    EXPECT_EQ(in.toOne<Label>("label", inc)->text, QStringLiteral("vip"));
    EXPECT_EQ(in.requiredToOne<Label>("label", inc).text, QStringLiteral("vip"));
    ASSERT_EQ(in.toMany<Label>("labels", inc)->size(), 1)
        << "the reference not included is skipped";
}

// A to-many relationship a record cannot do without, and what a reference to a resource that is
// not included does to it.
struct RequiredManyCase
{
    const char *name;
    const char *relationships; // the JSON of "relationships"
    // Decides only what happens to a well-formed reference whose target is not included; it
    // excuses no other fault in the relationship.
    WhenNotIncluded missing;
    // Names are joined with commas, so an empty text here means a list that was read and had no
    // entries.
    QString expected; // the names read, or the failure
};

void PrintTo(const RequiredManyCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds nothing to the base class; TEST_P needs a named fixture to tie the test to its table.
class RequiredToMany : public ::testing::TestWithParam<RequiredManyCase>
{
};

TEST_P(RequiredToMany, ReadsOrFails)
{
    const RequiredManyCase &c = GetParam();
    // The row supplies the whole relationships map. The included labels are the same for all rows:
    // 9 is "vip" and 8 is "new", so id 7 is the one that cannot be resolved.
    const ServerDocument doc = ServerDocument::parse(
        QByteArray(R"({"data": {"type": "person", "id": "1", "relationships": )") + c.relationships
        + R"(}, "included": [{"type": "label", "id": "9", "attributes": {"text": "vip"}},
                            {"type": "label", "id": "8", "attributes": {"text": "new"}}]})");
    const RecordReader in(doc.resource(), "person");
    // A row does not say whether it should fail. Names and failure message are compared with the
    // same field, so a row that reads when it should fail, or the reverse, shows up as a text
    // mismatch.
    try {
        QStringList texts;
        for (const Label &label : in.requiredToMany<Label>("labels", doc.included(), c.missing)) {
            texts << label.text;
        }
        EXPECT_EQ(texts.join(','), c.expected);
    } catch (const JsonTypeError &e) {
        EXPECT_EQ(e.message(), c.expected);
    }
}

// "new,vip" follows the references, 8 and then 9, although 9 comes first among the included.
// Reference 7 is dropped under skip, leaving "vip", and fails under fail with its type and id in
// the message. The last three rows use skip on purpose: a missing relationship, null data and a
// map instead of a list fail even then.
INSTANTIATE_TEST_SUITE_P(Table, RequiredToMany,
    ::testing::Values(
        RequiredManyCase { "allIncluded",
            R"({"labels": {"data": [{"type": "label", "id": "8"}, {"type": "label", "id": "9"}]}})",
            WhenNotIncluded::fail, "new,vip" },
        RequiredManyCase { "emptyList", R"({"labels": {"data": []}})", WhenNotIncluded::fail, "" },
        RequiredManyCase { "notIncludedSkipped",
            R"({"labels": {"data": [{"type": "label", "id": "7"}, {"type": "label", "id": "9"}]}})",
            WhenNotIncluded::skip, "vip" },
        RequiredManyCase { "notIncludedFails",
            R"({"labels": {"data": [{"type": "label", "id": "9"}, {"type": "label", "id": "7"}]}})",
            WhenNotIncluded::fail,
            "person: \"labels\" relationship points at a resource that is not included: label 7" },
        RequiredManyCase { "relationshipMissing", R"({})", WhenNotIncluded::skip,
            "person: \"labels\" relationship is required" },
        RequiredManyCase { "dataNull", R"({"labels": {"data": null}})", WhenNotIncluded::skip,
            "person: \"labels\" relationship data must be a list, got null" },
        RequiredManyCase { "dataAMap", R"({"labels": {"data": {"type": "label", "id": "9"}}})",
            WhenNotIncluded::skip,
            "person: \"labels\" relationship data must be a list, got map" }),
    testing_support::rowName);

} // namespace
