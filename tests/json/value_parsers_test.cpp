#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"
#include "server/json/value_parsers.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>

namespace {

// Each case: a JSON value and what the lenient parsers make of it.
struct NumberCase
{
    const char *name;
    const char *json;
    std::optional<qint64> asInt;
    std::optional<double> asDouble;
};

void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.name << ": " << c.json;
}

class NumberParsers : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberParsers, ReadLeniently)
{
    const NumberCase &c = GetParam();
    const ParsedJson json = ParsedJson::parse(QByteArray("[") + c.json + "]");
    const JsonValue v = json.root().at(0);
    EXPECT_EQ(parseInt(v), c.asInt) << c.json;
    EXPECT_EQ(parseDouble(v), c.asDouble) << c.json;
}

INSTANTIATE_TEST_SUITE_P(Table, NumberParsers,
    ::testing::Values(
        NumberCase { "plain_integer", "12", 12, 12.0 },
        NumberCase { "integer_text", "\"12\"", 12, 12.0 },
        NumberCase { "text_with_plus_sign", "\"+12\"", 12, 12.0 },
        NumberCase { "text_with_spaces_around", "\" 12 \"", 12, 12.0 },
        NumberCase { "negative_text", "\"-7\"", -7, -7.0 },
        NumberCase { "hex_text", "\"0x1F\"", 31, {} },
        NumberCase { "negative_lower_case_hex_text", "\"-0x1f\"", -31, {} },
        NumberCase { "hex_prefix_without_digits", "\"0x\"", {}, {} },
        NumberCase { "decimal_text", "\"12.5\"", {}, 12.5 },
        NumberCase { "decimal_number", "12.5", 12, 12.5 },
        NumberCase { "decimal_number_truncated_not_rounded", "12.9", 12, 12.9 },
        NumberCase { "negative_decimal_number", "-1.5", -1, -1.5 },
        NumberCase { "single_digit_text", "\"3\"", 3, 3.0 },
        NumberCase { "exponent_text", "\"1e3\"", {}, 1000.0 },
        NumberCase { "negative_exponent_text_with_spaces", "\" -2.5E-1 \"", {}, -0.25 },
        NumberCase { "decimal_text_without_leading_zero", "\".5\"", {}, 0.5 },
        NumberCase { "empty_text", "\"\"", {}, {} },
        NumberCase { "blank_text", "\"  \"", {}, {} },
        NumberCase { "letters", "\"abc\"", {}, {} },
        NumberCase { "digits_then_letters", "\"12abc\"", {}, {} },
        NumberCase { "nan_text", "\"NaN\"", {}, {} },
        NumberCase { "infinity_text", "\"Infinity\"", {}, {} },
        NumberCase { "overflowing_exponent_text", "\"1e999\"", {}, {} },
        NumberCase { "largest_integer_text", "\"9223372036854775807\"", 9223372036854775807LL,
            9223372036854775807.0 },
        NumberCase { "integer_text_past_the_largest", "\"9223372036854775808\"", {},
            9223372036854775808.0 },
        NumberCase { "huge_number", "1e300", {}, 1e300 },
        NumberCase { "boolean", "true", {}, {} },
        NumberCase { "null", "null", {}, {} },
        NumberCase { "list", "[1]", {}, {} },
        NumberCase { "object", "{}", {}, {} }),
    testing_support::rowName);

TEST(ParseDateTime, ReadsIsoFormsIntoUtcOrLocalTime)
{
    const QDateTime tenUtc(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    for (const char *text : { "2024-05-01T10:00:00Z", "2024-05-01T11:00:00+01:00",
             "2024-05-01 11:00:00+0100", "2024-05-01T05:30-04:30", "20240501T100000Z",
             "2024-05-01T10:00:00.000z", "2024-05-01T10Z", "2024-05-01T11:00:00 +01" }) {
        const auto parsed = parseDateTime(std::string_view(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, tenUtc) << text;
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << text;
    }

    const auto local = parseDateTime(std::string_view("2024-05-01T10:15:30.1234"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local->date(), QDate(2024, 5, 1));
    EXPECT_EQ(local->time(), QTime(10, 15, 30, 123));

    const auto dateOnly = parseDateTime(std::string_view("2024-05-01"));
    ASSERT_TRUE(dateOnly);
    EXPECT_EQ(dateOnly->time(), QTime(0, 0));

    for (const char *text : { "soon", "", "2024-05", "2024-13-01", "2024-02-30", "2024-05-01T25:00",
             "2024-05-01T10:00:00X", "2024-05-01T10:00:00+1", "2024/05/01", "2024-05-01T10:00:00.",
             " 2024-05-01" }) {
        EXPECT_FALSE(parseDateTime(std::string_view(text))) << text;
    }

    const ParsedJson json = ParsedJson::parse(R"([1714557600, null, "2024-05-01T10:00:00Z"])");
    EXPECT_FALSE(parseDateTime(json.root().at(0)));
    EXPECT_FALSE(parseDateTime(json.root().at(1)));
    EXPECT_EQ(parseDateTime(json.root().at(2)), tenUtc);
}

TEST(ParseColor, ReadsTheSixCharactersAfterTheFirst)
{
    EXPECT_EQ(parseColor(u"#2196F3"), 0xFF2196F3u);
    EXPECT_EQ(parseColor(u"#2196f3AA"), 0xFF2196F3u) << "characters after the seventh are ignored";
    EXPECT_EQ(parseColor(u"x000000"), 0xFF000000u) << "the first character is skipped";
    EXPECT_EQ(parseColor(std::optional<QString>()), std::nullopt);
    for (const char16_t *bad : { u"#fff", u"", u"#12345", u"#12345G", u"#-12345", u"#12 345",
             u"#\u0661\u0662\u0663\u0664\u0665\u0666" }) {
        EXPECT_THROW(parseColor(QStringView(bad)), JsonFormatError)
            << QString::fromUtf16(bad).toStdString();
    }
}

TEST(ColorToHex, WritesSixLowerCaseDigitsWithoutAlpha)
{
    EXPECT_EQ(colorToHex(0xFF0A0B0C), QStringLiteral("#0a0b0c"));
    EXPECT_EQ(colorToHex(0x00FFFFFF), QStringLiteral("#ffffff"));
    EXPECT_EQ(parseColor(QStringView(colorToHex(0xFF123456))), 0xFF123456u);
}

TEST(AbsolutizeUrl, PutsExactlyOneSlashBetween)
{
    const QString expected = QStringLiteral("https://bo.example/api/v3/img/a.png");
    for (const char *base : { "https://bo.example/api/v3", "https://bo.example/api/v3/" }) {
        for (const char *url : { "img/a.png", "/img/a.png" }) {
            EXPECT_EQ(absolutizeUrl(QString::fromLatin1(url), QString::fromLatin1(base)), expected)
                << base << " + " << url;
        }
    }
    EXPECT_EQ(absolutizeUrl(QStringLiteral("http://cdn/x.png"), QStringLiteral("https://bo/")),
        QStringLiteral("http://cdn/x.png"));
    EXPECT_EQ(absolutizeUrl(QStringLiteral("https://cdn/x.png"), QStringLiteral("https://bo/")),
        QStringLiteral("https://cdn/x.png"));
}

} // namespace

namespace {

// Decimal texts (prices, amounts) read to exactly the double the standard conversion gives.
class DecimalTexts : public ::testing::TestWithParam<const char *>
{
};

TEST_P(DecimalTexts, ReadAsTheStandardConversionReadsThem)
{
    const std::string text = GetParam();
    double expected = 0;
    const char *begin = text.data() + (text.front() == '+' ? 1 : 0);
    std::from_chars(begin, text.data() + text.size(), expected);
    const std::optional<double> read = parseDouble(std::string_view(text));
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(std::memcmp(&*read, &expected, sizeof(double)), 0)
        << text << ": " << *read << " against " << expected;
}

INSTANTIATE_TEST_SUITE_P(Table, DecimalTexts,
    ::testing::Values("9.50", "0.1", "0.3", "-2.30", "115.00", "+7.25", "-0", "-0.00", "5.", ".5",
        "00012.5000", "123456789012345", "1234567890.12345", "0.000000000000001",
        "9007199254740993", "1234567890.123456789", "1e3", "2.5E-3", "0.1234567890123456"));

} // namespace

#include "server/json/json_write.h"

namespace {

TEST(JsonToVariant, KeepsTheDocumentsShapeAndWholeNumbers)
{
    const Json document = Json::parse(R"({"id":"7","count":3,"price":4.5,"on":true,"gone":null,
        "tags":["a",2],"brand":{"name":"Pizza"}})");
    const QVariantMap map = jsonToVariantMap(document);

    EXPECT_EQ(map.keys(), (QStringList { "brand", "count", "gone", "id", "on", "price", "tags" }));
    EXPECT_EQ(map.value("id"), QVariant(QStringLiteral("7")));
    EXPECT_EQ(map.value("count").typeId(), QMetaType::LongLong) << "a whole number stays whole";
    EXPECT_EQ(map.value("count").toString(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(map.value("price").toDouble(), 4.5);
    EXPECT_TRUE(map.value("on").toBool());
    EXPECT_FALSE(map.value("gone").isValid());
    EXPECT_EQ(map.value("tags").toList(), (QVariantList { QStringLiteral("a"), qint64(2) }));
    EXPECT_EQ(map.value("brand").toMap().value("name"), QVariant(QStringLiteral("Pizza")));
    EXPECT_TRUE(jsonToVariantMap(Json::array({ 1 })).isEmpty()) << "only an object is a map";
}

} // namespace
