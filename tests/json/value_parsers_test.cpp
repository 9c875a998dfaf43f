/*
 * Checks the parsers that turn JSON values and texts into numbers, date-times, colours and
 * absolute URLs, and the conversion of a JSON object into a QVariantMap. Unreadable numbers and
 * date-times come back as an empty optional, while a malformed colour throws. The later part runs
 * parseDouble and parseDateTime against parseDoubleFully and parseDateTimeFully through
 * expectSameAsFullReaders, first on a table of awkward texts, then on texts that TextMaker builds
 * from a fixed seed. Both routes must accept and refuse the same texts, so a change that alters a
 * result in one of them needs the same change in the other.
 */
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
    // Empty means that the parser must refuse the value. The two expectations are independent: the
    // text 12.5 has only a double reading, the text 0x1F only an integer one.
    std::optional<qint64> asInt;
    std::optional<double> asDouble;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NumberCase. Without it a failure would show the row as raw bytes.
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
    // The value is wrapped in a list of one element and taken out again, so a row can hold any
    // kind of JSON value, from null to an object.
    const ParsedJson json = ParsedJson::parse(QByteArray("[") + c.json + "]");
    const JsonValue v = json.root().at(0);
    EXPECT_EQ(parseInt(v), c.asInt) << c.json;
    EXPECT_EQ(parseDouble(v), c.asDouble) << c.json;
}

// Numbers and texts follow different integer rules: the number 12.9 is cut to 12 and -1.5 to -1,
// towards zero, while the texts "12.5" and "1e3" are no integers at all. A text past the qint64
// range gives no integer instead of wrapping round, yet still reads as a double. The two rows at
// that limit expect the same double, 2^63, because a double cannot hold 9223372036854775807.
INSTANTIATE_TEST_SUITE_P(Table, NumberParsers,
    ::testing::Values(NumberCase { "plain_integer", "12", 12, 12.0 },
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
        NumberCase { "empty_text", "\"\"", {}, {} }, NumberCase { "blank_text", "\"  \"", {}, {} },
        NumberCase { "letters", "\"abc\"", {}, {} },
        NumberCase { "digits_then_letters", "\"12abc\"", {}, {} },
        NumberCase { "nan_text", "\"NaN\"", {}, {} },
        NumberCase { "infinity_text", "\"Infinity\"", {}, {} },
        NumberCase { "overflowing_exponent_text", "\"1e999\"", {}, {} },
        NumberCase { "largest_integer_text", "\"9223372036854775807\"", 9223372036854775807LL,
            9223372036854775807.0 },
        NumberCase {
            "integer_text_past_the_largest", "\"9223372036854775808\"", {}, 9223372036854775808.0 },
        NumberCase { "huge_number", "1e300", {}, 1e300 }, NumberCase { "boolean", "true", {}, {} },
        NumberCase { "null", "null", {}, {} }, NumberCase { "list", "[1]", {}, {} },
        NumberCase { "object", "{}", {}, {} }),
    testing_support::rowName);

TEST(ParseDateTime, ReadsIsoFormsIntoUtcOrLocalTime)
{
    const QDateTime tenUtc(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    // All these spellings name one instant: 11:00 at +01:00 and 05:30 at -04:30 are both 10:00
    // UTC. Missing minutes or seconds count as zero.
    for (const char *text : { "2024-05-01T10:00:00Z", "2024-05-01T11:00:00+01:00",
             "2024-05-01 11:00:00+0100", "2024-05-01T05:30-04:30", "20240501T100000Z",
             "2024-05-01T10:00:00.000z", "2024-05-01T10Z", "2024-05-01T11:00:00 +01" }) {
        const auto parsed = parseDateTime(std::string_view(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, tenUtc) << text;
        // QDateTime's == compares instants only, so the check above would also pass for a result
        // in another zone. An offset is converted to UTC and not kept.
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << text;
    }

    // Without a zone the text is local time. The fraction .1234 is cut to 123 milliseconds.
    const auto local = parseDateTime(std::string_view("2024-05-01T10:15:30.1234"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local->date(), QDate(2024, 5, 1));
    EXPECT_EQ(local->time(), QTime(10, 15, 30, 123));

    const auto dateOnly = parseDateTime(std::string_view("2024-05-01"));
    ASSERT_TRUE(dateOnly);
    EXPECT_EQ(dateOnly->time(), QTime(0, 0));

    // Some rows are out of range (month 13, 30 February, hour 25), others have the wrong shape (no
    // day, a one-digit offset, a point without digits). An impossible date is refused and does not
    // roll over into the next month. A leading space is refused too, although the number parsers
    // accept one.
    for (const char *text : { "soon", "", "2024-05", "2024-13-01", "2024-02-30", "2024-05-01T25:00",
             "2024-05-01T10:00:00X", "2024-05-01T10:00:00+1", "2024/05/01", "2024-05-01T10:00:00.",
             " 2024-05-01" }) {
        EXPECT_FALSE(parseDateTime(std::string_view(text))) << text;
    }

    // Of these three JSON values only the string is read; a number and a null give an empty
    // result, not an exception.
    const ParsedJson json = ParsedJson::parse(R"([1714557600, null, "2024-05-01T10:00:00Z"])");
    EXPECT_FALSE(parseDateTime(json.root().at(0)));
    EXPECT_FALSE(parseDateTime(json.root().at(1)));
    EXPECT_EQ(parseDateTime(json.root().at(2)), tenUtc);
}

TEST(ParseColor, ReadsTheSixCharactersAfterTheFirst)
{
    // The six digits fill the low 24 bits and the top byte is set to FF. The AA at the end of the
    // next text therefore does not become the alpha.
    EXPECT_EQ(parseColor(u"#2196F3"), 0xFF2196F3u);
    EXPECT_EQ(parseColor(u"#2196f3AA"), 0xFF2196F3u) << "characters after the seventh are ignored";
    EXPECT_EQ(parseColor(u"x000000"), 0xFF000000u) << "the first character is skipped";
    // An absent text gives no colour, whereas a text that is present but malformed, the empty one
    // included, throws.
    EXPECT_EQ(parseColor(std::optional<QString>()), std::nullopt);
    // A sign or a space among the digits must not slip through as it might with a general number
    // parser. The last row holds Arabic-Indic digits, which are digits in Unicode but not
    // hexadecimal ones.
    for (const char16_t *bad : { u"#fff", u"", u"#12345", u"#12345G", u"#-12345", u"#12 345",
             u"#\u0661\u0662\u0663\u0664\u0665\u0666" }) {
        EXPECT_THROW(parseColor(QStringView(bad)), JsonFormatError)
            << QString::fromUtf16(bad).toStdString();
    }
}

TEST(ColorToHex, WritesSixLowerCaseDigitsWithoutAlpha)
{
    // Each component keeps its leading zero, so 0A becomes "0a" and not "a". The top byte is
    // dropped whatever it holds.
    EXPECT_EQ(colorToHex(0xFF0A0B0C), QStringLiteral("#0a0b0c"));
    EXPECT_EQ(colorToHex(0x00FFFFFF), QStringLiteral("#ffffff"));
    // The round trip gives the same value only for a top byte of FF, since colorToHex drops it and
    // parseColor sets it to FF.
    EXPECT_EQ(parseColor(QStringView(colorToHex(0xFF123456))), 0xFF123456u);
}

TEST(AbsolutizeUrl, PutsExactlyOneSlashBetween)
{
    const QString expected = QStringLiteral("https://bo.example/api/v3/img/a.png");
    // The four combinations cover a slash on both sides, which must merge into one, and a slash on
    // neither side, where one must be added.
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
    // std::from_chars does not accept a leading plus sign, which parseDouble does, so "+7.25" is
    // converted from its second character on. A row must not be empty, because front() needs a
    // character.
    const char *begin = text.data() + (text.front() == '+' ? 1 : 0);
    std::from_chars(begin, text.data() + text.size(), expected);
    const std::optional<double> read = parseDouble(std::string_view(text));
    ASSERT_TRUE(read.has_value()) << text;
    // Comparing the bytes tells -0 from 0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&*read, &expected, sizeof(double)), 0)
        << text << ": " << *read << " against " << expected;
}

// The rows lie on both sides of what a double holds exactly. 123456789012345 is exact, while
// 9007199254740993 is 2^53 + 1 and has to be rounded, to 9007199254740992.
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

    // QVariantMap sorts by key, so the expected order is alphabetical and not that of the
    // document.
    EXPECT_EQ(map.keys(), (QStringList { "brand", "count", "gone", "id", "on", "price", "tags" }));
    EXPECT_EQ(map.value("id"), QVariant(QStringLiteral("7")));
    EXPECT_EQ(map.value("count").typeId(), QMetaType::LongLong) << "a whole number stays whole";
    EXPECT_EQ(map.value("count").toString(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(map.value("price").toDouble(), 4.5);
    EXPECT_TRUE(map.value("on").toBool());
    // A null keeps its key, as the list of keys above shows, but its value is an invalid QVariant.
    // value() returns the same for an absent key, so only contains() or keys() tells the two
    // apart.
    EXPECT_FALSE(map.value("gone").isValid());
    EXPECT_EQ(map.value("tags").toList(), (QVariantList { QStringLiteral("a"), qint64(2) }));
    EXPECT_EQ(map.value("brand").toMap().value("name"), QVariant(QStringLiteral("Pizza")));
    EXPECT_TRUE(jsonToVariantMap(Json::array({ 1 })).isEmpty()) << "only an object is a map";
}

} // namespace

#include <QTimeZone>

#include <bit>
#include <random>

namespace {

// parseDouble and parseDateTime read the everyday shapes by a quicker route and leave the rest to
// the complete readers; for every text both routes must agree exactly. Doubles are compared by
// their bits (so -0 and 0 differ), date-times by instant, zone and how they print.
void expectSameAsFullReaders(const std::string &text)
{
    const std::string_view view(text);
    const std::optional<double> number = parseDouble(view);
    const std::optional<double> fullNumber = value_parsers_detail::parseDoubleFully(view);
    // Two refusals count as agreement. The check has to be fatal, because the lines below
    // dereference both results once one of them holds a value.
    ASSERT_EQ(number.has_value(), fullNumber.has_value()) << '"' << text << '"';
    if (number) {
        EXPECT_EQ(std::bit_cast<quint64>(*number), std::bit_cast<quint64>(*fullNumber))
            << '"' << text << "\": " << *number << " against " << *fullNumber;
    }

    const std::optional<QDateTime> when = parseDateTime(view);
    const std::optional<QDateTime> fullWhen = value_parsers_detail::parseDateTimeFully(view);
    ASSERT_EQ(when.has_value(), fullWhen.has_value()) << '"' << text << '"';
    if (when) {
        EXPECT_EQ(*when, *fullWhen) << '"' << text << '"';
        EXPECT_EQ(when->toMSecsSinceEpoch(), fullWhen->toMSecsSinceEpoch()) << '"' << text << '"';
        EXPECT_EQ(when->timeSpec(), fullWhen->timeSpec()) << '"' << text << '"';
        // For local times the offset depends on the machine's zone, but both readers run under the
        // same one, so the comparison holds anywhere.
        EXPECT_EQ(when->offsetFromUtc(), fullWhen->offsetFromUtc()) << '"' << text << '"';
        EXPECT_EQ(when->timeZone(), fullWhen->timeZone()) << '"' << text << '"';
        EXPECT_EQ(when->toString(Qt::ISODateWithMs), fullWhen->toString(Qt::ISODateWithMs))
            << '"' << text << '"';
        EXPECT_EQ(when->date(), fullWhen->date()) << '"' << text << '"';
        EXPECT_EQ(when->time(), fullWhen->time()) << '"' << text << '"';
    }
}

// A row holds no expected result, since the full reader supplies it. A text can be added without
// first deciding whether it is readable.
struct TrickyText
{
    const char *name;
    const char *text;
};

// The quotes make empty texts and spaces at either end visible in a failure message.
void PrintTo(const TrickyText &row, std::ostream *os)
{
    *os << row.name << ": \"" << row.text << '"';
}

class QuickReading : public ::testing::TestWithParam<TrickyText>
{
};

TEST_P(QuickReading, GivesWhatTheFullReaderGives)
{
    expectSameAsFullReaders(GetParam().text);
}

// Each row goes through the number readers and the date-time readers alike, whichever group it
// stands in. Many rows sit on either side of a limit: fifteen and sixteen digits, offsets of 23:59
// and 24:00, 29 February in 1900 (no leap year) and in 2000 (a leap year). Some offsets move the
// instant out of the four-digit years: 0001-01-01T00:30 at +01:00 is 23:30 UTC on the day before
// year one begins.
INSTANTIATE_TEST_SUITE_P(Table, QuickReading,
    ::testing::Values(
        // Decimal texts.
        TrickyText { "price", "9.50" }, TrickyText { "negative_price", "-2.30" },
        TrickyText { "plus_sign", "+1.5" }, TrickyText { "negative_zero", "-0" },
        TrickyText { "negative_zero_with_fraction", "-0.00" }, TrickyText { "plus_zero", "+0" },
        TrickyText { "spaces_around", " 2 " }, TrickyText { "tab_after", "2.5\t" },
        TrickyText { "exponent", "1e3" }, TrickyText { "upper_case_negative_exponent", "2.5E-3" },
        TrickyText { "leading_point", ".5" }, TrickyText { "trailing_point", "5." },
        TrickyText { "point_only", "." }, TrickyText { "signed_point", "-." },
        TrickyText { "sign_only", "-" }, TrickyText { "two_signs", "+-1" },
        TrickyText { "empty", "" }, TrickyText { "two_points", "1.2.3" },
        TrickyText { "two_points_in_a_row", "1..2" },
        TrickyText { "fifteen_digits", "123456789012345" },
        TrickyText { "fifteen_digits_with_point", "1234567890.12345" },
        TrickyText { "sixteen_digits", "1234567890123456" },
        TrickyText { "sixteen_digits_with_point", "0.1234567890123456" },
        TrickyText { "beyond_exact_doubles", "9007199254740993" },
        TrickyText { "long_digit_run", "123456789012345678901234567890.5" },
        TrickyText { "leading_zeros", "00012.5000" },
        TrickyText { "smallest_fifteen_place_fraction", "0.000000000000001" },
        TrickyText { "nan", "NaN" }, TrickyText { "infinity", "inf" },
        TrickyText { "overflowing_exponent", "1e999" }, TrickyText { "comma_decimal", "9,50" },
        TrickyText { "digits_then_letter", "12a" }, TrickyText { "hex", "0x1F" },
        // Date-time texts.
        TrickyText { "utc", "2024-05-01T10:00:00Z" },
        TrickyText { "lower_case_z", "2024-05-01T10:00:00z" },
        TrickyText { "offset_ahead", "2024-05-01T11:00:00+01:00" },
        TrickyText { "offset_behind", "2024-05-01T05:30:00-04:30" },
        TrickyText { "negative_zero_offset", "2024-05-01T10:00:00-00:00" },
        TrickyText { "largest_offset", "2024-05-01T10:00:00+23:59" },
        TrickyText { "offset_hour_too_big", "2024-05-01T10:00:00+24:00" },
        TrickyText { "offset_minute_too_big", "2024-05-01T10:00:00+01:60" },
        TrickyText { "offset_without_colon", "2024-05-01T11:00:00+0100" },
        TrickyText { "offset_hours_only", "2024-05-01T11:00:00+01" },
        TrickyText { "offset_one_digit", "2024-05-01T11:00:00+1" },
        TrickyText { "offset_cut_short", "2024-05-01T11:00:00+01:0" },
        TrickyText { "offset_then_more", "2024-05-01T11:00:00+01:00Z" },
        TrickyText { "space_before_zone", "2024-05-01T11:00:00 +01:00" },
        TrickyText { "milliseconds", "2024-05-01T10:00:00.123Z" },
        TrickyText { "one_fraction_digit", "2024-05-01T10:00:00.5Z" },
        TrickyText { "long_fraction_cut_not_rounded", "2024-05-01T10:00:00.9999999Z" },
        TrickyText { "fraction_and_offset", "2024-05-01T10:00:00.0456+05:45" },
        TrickyText { "comma_fraction", "2024-05-01T10:00:00,5Z" },
        TrickyText { "empty_fraction", "2024-05-01T10:00:00.Z" },
        TrickyText { "fraction_without_zone", "2024-05-01T10:15:30.1234" },
        TrickyText { "no_zone", "2024-05-01T10:00:00" }, TrickyText { "date_only", "2024-05-01" },
        TrickyText { "space_separator", "2024-05-01 10:00:00Z" },
        TrickyText { "lower_case_t", "2024-05-01t10:00:00Z" },
        TrickyText { "no_seconds", "2024-05-01T10:00Z" },
        TrickyText { "compact", "20240501T100000Z" },
        TrickyText { "leap_day", "2024-02-29T12:00:00Z" },
        TrickyText { "leap_day_of_a_common_year", "2023-02-29T12:00:00Z" },
        TrickyText { "leap_day_of_a_century", "1900-02-29T12:00:00Z" },
        TrickyText { "leap_day_of_a_fourth_century", "2000-02-29T12:00:00Z" },
        TrickyText { "thirtieth_of_february", "2024-02-30T10:00:00Z" },
        TrickyText { "thirty_first_of_april", "2024-04-31T10:00:00Z" },
        TrickyText { "month_zero", "2024-00-10T10:00:00Z" },
        TrickyText { "month_thirteen", "2024-13-10T10:00:00Z" },
        TrickyText { "day_zero", "2024-05-00T10:00:00Z" },
        TrickyText { "hour_24", "2024-05-01T24:00:00Z" },
        TrickyText { "minute_60", "2024-05-01T10:60:00Z" },
        TrickyText { "leap_second", "2024-06-30T23:59:60Z" },
        TrickyText { "last_moment_of_a_year", "2024-12-31T23:59:59.999Z" },
        TrickyText { "offset_into_the_next_year", "2024-12-31T23:30:00-01:00" },
        TrickyText { "before_the_epoch", "1969-12-31T23:59:59.999Z" },
        TrickyText { "before_the_epoch_with_offset", "1900-01-01T00:00:00+14:00" },
        TrickyText { "year_zero", "0000-01-01T00:00:00Z" },
        TrickyText { "first_day_of_year_one", "0001-01-01T00:00:00Z" },
        TrickyText { "offset_back_past_year_one", "0001-01-01T00:30:00+01:00" },
        TrickyText { "last_year", "9999-12-31T23:59:59.999Z" },
        TrickyText { "offset_forward_past_the_last_year", "9999-12-31T23:30:00-01:00" },
        TrickyText { "signed_year", "+2024-05-01T10:00:00Z" },
        TrickyText { "six_digit_year", "202405-05-01T10:00:00Z" },
        TrickyText { "letter_in_year", "2O24-05-01T10:00:00Z" },
        TrickyText { "slashes", "2024/05/01T10:00:00Z" },
        TrickyText { "leading_space", " 2024-05-01T10:00:00Z" },
        TrickyText { "trailing_space", "2024-05-01T10:00:00Z " }),
    testing_support::rowName);

// A text built from pieces that are mostly well formed, now and then one out of range or
// replaced, so that both the quick shapes and their near misses come up often.
class TextMaker
{
public:
    explicit TextMaker(std::uint32_t seed)
        : m_random(seed)
    { }

    std::string decimal()
    {
        // The repeated empty entries are weights: three texts in five start without a sign.
        std::string text = pick({ "", "", "", "-", "+" });
        // From 0 to 18 digits, so lengths on both sides of fifteen come up, and so does a text
        // with no digits.
        const int digits = below(19);
        // The result runs from -1 to digits. With three digits, 0 puts the point before the first
        // one and 3 puts it after the last.
        const int point = below(digits + 2) - 1; // -1: no point
        for (int i = 0; i < digits; ++i) {
            if (i == point) {
                text += '.';
            }
            text += char('0' + below(10));
        }
        // The loop adds a point only in front of a digit, so one behind the last digit is added
        // here. With no digits this leaves a point alone, perhaps after a sign.
        if (point == digits) {
            text += '.';
        }
        return chance(8) ? spoilt(text) : text;
    }

    std::string dateTime()
    {
        std::string text;
        // Century years and the ends of months come up often: that is where calendars go wrong.
        const int year = chance(4)
            ? pickInt({ 0, 1, 1600, 1700, 1900, 1969, 1970, 2000, 2024, 2100, 2400, 9999 })
            : 1900 + below(300);
        // One month in three is February. Of the rest, one in ten is drawn from 0 to 13, which
        // lets in both invalid neighbours of the valid range.
        const int month = chance(3) ? 2 : chance(10) ? below(14) : 1 + below(12);
        // A third of the days fall on 28 to 31, which may or may not exist in the month drawn. A
        // few come from 0 to 32, and the others stay within 1 to 28, valid in any month.
        const int day = chance(3) ? 28 + below(4) : chance(10) ? below(33) : 1 + below(28);
        const int hour = chance(20) ? 24 : below(24);
        // A bound of 61 lets the invalid 60 through, but only for one text in twenty and then for
        // one draw in 61.
        const int minute = below(chance(20) ? 61 : 60);
        const int second = below(chance(20) ? 61 : 60);
        text += number(year, 4) + '-' + number(month, 2) + '-' + number(day, 2) + 'T'
            + number(hour, 2) + ':' + number(minute, 2) + ':' + number(second, 2);
        // Half the texts get a fraction of 0 to 7 digits: none leaves a bare point, and more than
        // three go beyond milliseconds.
        if (chance(2)) {
            text += '.';
            for (int digits = below(8); digits > 0; --digits) {
                text += char('0' + below(10));
            }
        }
        // One outcome in six writes Z, one leaves the zone out and four write an offset, so about
        // five texts in six carry a zone before any spoiling.
        switch (below(6)) {
        case 0:
            text += 'Z';
            break;
        case 1:
            break; // local time
        default: {
            const std::string sign = pick({ "+", "-" });
            const int offsetHours = chance(20) ? 24 : below(24);
            const int offsetMinutes = below(chance(20) ? 61 : 60);
            text += sign + number(offsetHours, 2) + ':' + number(offsetMinutes, 2);
        }
        }
        return chance(8) ? spoilt(text) : text;
    }

private:
    // mt19937 gives the same sequence on every platform, while the results of the standard
    // distributions may differ between libraries. Taking the remainder directly keeps the texts of
    // a seed the same everywhere. The bound must be above zero.
    int below(int bound) { return int(m_random() % std::uint32_t(bound)); }
    bool chance(int oneIn) { return below(oneIn) == 0; }

    std::string pick(std::initializer_list<const char *> choices)
    {
        // The list must not be empty, or below() would divide by zero.
        return *(choices.begin() + below(int(choices.size())));
    }

    int pickInt(std::initializer_list<int> choices)
    {
        return *(choices.begin() + below(int(choices.size())));
    }

    static std::string number(int value, int width)
    {
        std::string digits = std::to_string(value);
        // Pads on the left and does not cut: 7 at width 2 gives "07", 1900 at width 4 stays as it
        // is. Without the max, a value wider than asked for would give a negative count, which
        // turns into a huge size_t.
        return std::string(size_t(std::max(0, width - int(digits.size()))), '0') + digits;
    }

    // One character replaced, dropped or added.
    std::string spoilt(std::string text)
    {
        // These characters mostly occur in numbers or date-times themselves, so a spoilt text
        // stays close to a valid one and can even remain valid.
        static constexpr std::string_view kCharacters = "0123456789.-+:TZ e,x";
        const char c = kCharacters[size_t(below(int(kCharacters.size())))];
        // The position may be one past the end. An insertion then appends, while a replacement or
        // removal finds no character there and leaves the text unchanged; this also covers an
        // empty text.
        const size_t at = size_t(below(int(text.size()) + 1));
        switch (below(3)) {
        case 0:
            if (at < text.size()) {
                text[at] = c;
            }
            break;
        case 1:
            if (at < text.size()) {
                text.erase(at, 1);
            }
            break;
        default:
            text.insert(at, 1, c);
        }
        return text;
    }

    // Both kinds of text draw from this one engine in turn, so adding or removing a single draw
    // changes the texts that follow.
    std::mt19937 m_random;
};

// The table's cases are registered under Table/QuickReading, so a test filter needs a pattern such
// as *QuickReading* to run them together with this test.
TEST(QuickReading, GivesWhatTheFullReaderGivesOnGeneratedTexts)
{
    constexpr int kTexts = 4000;
    TextMaker maker(20240501);
    int numbers = 0;
    int zonedTimes = 0;
    for (int i = 0; i < kTexts; ++i) {
        SCOPED_TRACE(i);
        const std::string decimal = maker.decimal();
        expectSameAsFullReaders(decimal);
        numbers += parseDouble(std::string_view(decimal)).has_value() ? 1 : 0;
        const std::string dateTime = maker.dateTime();
        expectSameAsFullReaders(dateTime);
        const auto when = parseDateTime(std::string_view(dateTime));
        // Times written with Z or with an offset both come out in UTC and are counted; those read
        // as local time are not.
        zonedTimes += when && when->timeSpec() == Qt::UTC ? 1 : 0;
        // A failed ASSERT in expectSameAsFullReaders leaves only that function, so the loop has to
        // stop itself here.
        if (HasFatalFailure()) {
            return;
        }
    }
    // Guards the generator itself: most of its texts must be readable, or the comparison above
    // would say little about the quick route.
    EXPECT_GT(numbers, kTexts / 2);
    // The bar is 1000 of 4000, lower than for numbers, because texts without a zone and those with
    // an impossible date or time do not count.
    EXPECT_GT(zonedTimes, kTexts / 4);
}

} // namespace
