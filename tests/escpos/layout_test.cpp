/*
 * Pins down what the receipt printing code sends to an ESC/POS printer, from single commands up to
 * laid-out receipt rows. The lower tests compare raw bytes from EscPosBuilder and GeneratorWrapper
 * with hex strings or a golden file. The upper ones let a ReceiptLayout write into a
 * GeneratorWrapper and compare the text lines that printedLines reads back from its bytes, so
 * padding and column widths count to the character. Table-driven tests share one pattern: a case
 * struct, an empty fixture class, one TEST_P body and a list of values whose name field labels the
 * test.
 */
#include "peripheral/escpos/escpos_builder.h"
#include "peripheral/escpos/generator_wrapper.h"
#include "peripheral/escpos/receipt_layout.h"

#include "escpos_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace escpos;

namespace {

// Expected lines are spelled out with their full padding, so a column that is one character too
// wide or too narrow fails the comparison.
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

} // namespace

// Every primitive once, in one document: a printer shown this file prints what the kit means.
TEST(EscPosPrimitives, DocumentOfEveryPrimitiveMatchesItsGoldenBytes)
{
    GeneratorWrapper out(48);
    out.reset();
    out.text(QStringLiteral("Plain"));
    TextStyle loud;
    loud.bold = true;
    loud.align = Align::centre;
    loud.height = 2;
    out.text(QStringLiteral("Bold centred double height"), loud);
    // Follows a bold, centred line and leaves bold unset while setting the other attributes, so
    // the golden bytes cover attributes being switched off as well as on.
    TextStyle every;
    every.reverse = true;
    every.underline = true;
    every.align = Align::right;
    every.width = 3;
    every.height = 3;
    every.font = Font::b;
    // U+2019 and U+2022 lie outside Latin-1, yet this call has to get through without an exception
    // for the test to reach its comparison.
    out.text(QStringLiteral("Caf\u00E9 \u00BBquoted\u00BB Joe\u2019s \u2022 acute\u00B4"), every);
    out.text(QStringLiteral("Back to default"));
    out.hr();
    out.emptyLines(2);
    // Zero lines is an accepted count; the golden bytes fix what it adds to the document.
    out.emptyLines(0);
    // Two bytes per row and two rows: the first row is f0 0f, the second 0f f0, which makes a
    // picture 16 dots wide and 2 dots high.
    out.imageRaster(RasterImage { 2, 2, QByteArray::fromHex("f00f0ff0") });
    out.text(QStringLiteral("After the picture"));
    out.cut();
    EXPECT_TRUE(matchesGolden(out.getBytes(), QStringLiteral("primitives")));
}

TEST(EscPosPrimitives, ResetSendsInitialiseThenTheWindowsLatinTableAndForgetsTheStyle)
{
    GeneratorWrapper out(42);
    TextStyle bold;
    bold.bold = true;
    // The expected bytes for this line are ESC E 1 (bold on), FS . (Kanji mode off), ESC t 16
    // (code table), the letter and a line feed.
    out.text(QStringLiteral("a"), bold);
    // Sends ESC @ and then ESC t 16 again, because initialising the printer also drops the code
    // table chosen before.
    out.reset();
    out.text(QStringLiteral("b"), bold);
    // After the reset the printer is in its default style again, so bold is sent a second time.
    EXPECT_EQ(out.getBytes(),
        QByteArray::fromHex("1b45011c2e1b741061"
                            "0a"
                            "1b401b7410"
                            "1b45011c2e1b741062"
                            "0a"));
}

TEST(EscPosPrimitives, CutFeedsFiveLinesThenCutsFully)
{
    GeneratorWrapper out;
    out.cut();
    // Five line feeds (0a), then GS V with the ASCII digit 0 (30), which is the full cut.
    EXPECT_EQ(out.getBytes(), QByteArray::fromHex("0a0a0a0a0a1d5630"));
}

TEST(EscPosPrimitives, RasterCarriesWidthInBytesAndHeightLittleEndian)
{
    EscPosBuilder builder;
    // A height of 300 does not fit in one byte, so swapped or missing high bytes show up in the
    // header.
    const RasterImage picture { 72, 300, QByteArray(72 * 300, '\x55') };
    const QByteArray bytes = builder.rasterImage(picture);
    // ESC a with the digit 1 centres the picture, then GS v 0 in mode 0 opens the raster. The
    // width 72 is 48 00 and the height 300, hex 012c, is 2c 01, low byte first.
    EXPECT_EQ(bytes.left(11), QByteArray::fromHex("1b61311d76300048002c01"));
    // The 11 header bytes and the picture data are the whole output; nothing follows the last row.
    EXPECT_EQ(bytes.size(), 11 + 72 * 300);
}

TEST(EscPosPrimitives, CharacterBeyondLatin1FailsTheLineAndLeavesTheStyleAlone)
{
    EscPosBuilder builder;
    TextStyle bold;
    bold.bold = true;
    // The builder remembers which style the printer is in. Had the failed call recorded bold
    // without delivering its bytes, the next call would leave out ESC E 1 and the line would print
    // in the wrong style.
    EXPECT_THROW(builder.text(QStringLiteral("\u20AC5"), bold), EscPosEncodingError);
    EXPECT_TRUE(builder.text(QStringLiteral("x"), bold).contains(QByteArray::fromHex("1b4501")));
    // An unknown code table name raises the same exception type as a character that cannot be
    // encoded.
    EXPECT_THROW(builder.setGlobalCodeTable(QStringLiteral("CP9999")), EscPosEncodingError);
}

struct HomeCase
{
    const char *name;
    QByteArray in;
    QByteArray out;
};

class WithoutLeadingHome : public testing::TestWithParam<HomeCase>
{
};

TEST_P(WithoutLeadingHome, StripsOnlyALeadingPositionZero)
{
    EXPECT_EQ(GeneratorWrapper::withoutLeadingHome(GetParam().in), GetParam().out);
}

// ESC $ takes a two-byte position, so a move to zero is exactly the four bytes 1b 24 00 00. A
// command cut short at three bytes, a position of 1 and a zero move after other text all stay as
// they are.
INSTANTIATE_TEST_SUITE_P(Bytes, WithoutLeadingHome,
    testing::Values(HomeCase { "leading_home", QByteArray::fromHex("1b2400004142"), "AB" },
        HomeCase { "only_home", QByteArray::fromHex("1b240000"), QByteArray() },
        HomeCase { "three_bytes", QByteArray::fromHex("1b2400"), QByteArray::fromHex("1b2400") },
        HomeCase { "other_position", QByteArray::fromHex("1b24010041"),
            QByteArray::fromHex("1b24010041") },
        HomeCase {
            "home_later", QByteArray::fromHex("411b240000"), QByteArray::fromHex("411b240000") }),
    [](const auto &info) { return std::string(info.param.name); });

struct SanitizeCase
{
    const char *name;
    QString in;
    QString out;
};

class SanitizeText : public testing::TestWithParam<SanitizeCase>
{
};

TEST_P(SanitizeText, LeavesOnlyWhatTheCodeTableHolds)
{
    EXPECT_EQ(sanitizeText(GetParam().in), GetParam().out);
}

// Unsupported characters are dropped, not replaced, while each control character, U+007F included,
// becomes one blank. Blanks are neither trimmed nor collapsed here: removing the two Chinese
// characters leaves two blanks before "ok". The signs U+00A9 and U+00AE go as well although
// Latin-1 has them, whereas accented letters and the pound sign stay.
INSTANTIATE_TEST_SUITE_P(Texts, SanitizeText,
    testing::Values(
        SanitizeCase { "typographic_apostrophe_and_emoji",
            QStringLiteral("Joe\u2019s Caf\u00E9 \U0001F355"), QStringLiteral("Joes Caf\u00E9 ") },
        SanitizeCase { "typographic_quotes", QStringLiteral("\u201CBest\u201D \u2018pie\u2019"),
            QStringLiteral("Best pie") },
        SanitizeCase { "control_characters_become_blanks", QStringLiteral("a\tb\nc\u007Fd\u0001"),
            QStringLiteral("a b c d ") },
        SanitizeCase { "symbols_dropped", QStringLiteral("Pizza\u00A9\u00AE\u2122 \u20AC3"),
            QStringLiteral("Pizza 3") },
        SanitizeCase { "other_scripts_dropped", QStringLiteral("\u03A9mega \u4E2D\u6587 ok"),
            QStringLiteral("mega  ok") },
        SanitizeCase { "flags_and_hearts", QStringLiteral("\U0001F1EC\U0001F1E7\u2764 hi"),
            QStringLiteral(" hi") },
        SanitizeCase { "latin1_kept", QStringLiteral("Cr\u00E8me br\u00FBl\u00E9e \u00A3"),
            QStringLiteral("Cr\u00E8me br\u00FBl\u00E9e \u00A3") },
        SanitizeCase { "empty", QString(), QString() }),
    [](const auto &info) { return std::string(info.param.name); });

// Amounts are in minor units, so 1250 stands for 12.50. An absent symbol or code leaves the choice
// to the layout's defaults.
struct MoneyCase
{
    const char *name;
    std::optional<QString> symbol;
    std::optional<QString> code;
    MinorUnits value;
    QString out;
};

class Money : public testing::TestWithParam<MoneyCase>
{
};

TEST_P(Money, SignPrefixAndTwoDecimals)
{
    const ReceiptLayout layout({ GetParam().symbol, GetParam().code });
    EXPECT_EQ(layout.money(GetParam().value), GetParam().out);
}

// The minus sign goes before the symbol, and negative zero and NaN both print as plain zero. One
// unprintable character rejects the whole symbol: the z in the Polish one could be printed, but
// the result is the code PLN. With no code given, GBP takes its place. fromDecimal rounds to the
// nearest minor unit, so 1234.567 becomes 123457, and no thousands separator is added.
INSTANTIATE_TEST_SUITE_P(Amounts, Money,
    testing::Values(MoneyCase { "default_symbol", std::nullopt, std::nullopt, 1250,
                        QStringLiteral("\u00A312.50") },
        MoneyCase { "negative", std::nullopt, std::nullopt, -150, QStringLiteral("-\u00A31.50") },
        MoneyCase { "minus_zero", std::nullopt, std::nullopt, money::fromDecimal(-0.0),
            QStringLiteral("\u00A30.00") },
        MoneyCase { "not_a_number_counts_as_zero", std::nullopt, std::nullopt,
            money::fromDecimal(std::numeric_limits<double>::quiet_NaN()),
            QStringLiteral("\u00A30.00") },
        MoneyCase { "unprintable_symbol_gives_code", QStringLiteral("z\u0142"),
            QStringLiteral("PLN"), 300, QStringLiteral("PLN3.00") },
        MoneyCase { "unprintable_symbol_without_code", QStringLiteral("\u20AC"), std::nullopt, 300,
            QStringLiteral("GBP3.00") },
        MoneyCase { "printable_symbol_kept", QStringLiteral("$"), QStringLiteral("USD"),
            money::fromDecimal(1234.567), QStringLiteral("$1234.57") }),
    [](const auto &info) { return std::string(info.param.name); });

// One call of ReceiptLayout::row and the lines it should print. An absent quantity or price leaves
// its column blank, and nextTab is the indent of the text inside its own column.
struct RowCase
{
    const char *name;
    int columns;
    std::optional<QString> quantity;
    QString text;
    std::optional<MinorUnits> price;
    int nextTab;
    QStringList lines;
};

class ItemLine : public testing::TestWithParam<RowCase>
{
};

TEST_P(ItemLine, FillsTheThreeColumns)
{
    const RowCase &c = GetParam();
    GeneratorWrapper out(c.columns);
    ReceiptLayout().row(out, c.quantity, c.text, c.price, RowOptions { false, c.nextTab });
    EXPECT_EQ(printedLines(out.getBytes()), c.lines);
}

// Has no blank to break at, which forces a cut inside the word.
const QString kFifty = QString(50, QLatin1Char('x'));

// A row is 3 characters of quantity, the text, and 8 of right-aligned price: 48 columns leave 37
// for text, 42 leave 31. A wider quantity or price takes its extra room from the text, so
// 123456.78 (9 characters) leaves 36. Wrapped lines keep the quantity and price columns blank and
// double the indent, 3 becoming 6. On 14 columns the text has only 3, so an indent of 4 shrinks to
// 2 and one letter fits per line. Text that sanitises to nothing suppresses the row, quantity and
// price included.
INSTANTIATE_TEST_SUITE_P(Rows, ItemLine,
    testing::Values(
        RowCase { "zero_price_is_dashes", 48, QStringLiteral("1"), QStringLiteral("Water"), 0, 0,
            { QStringLiteral("1  ") + QStringLiteral("Water").leftJustified(37) + blanks(6)
                + QStringLiteral("--") } },
        RowCase { "absent_price_is_blank", 48, QStringLiteral("2"), QStringLiteral("Tea"),
            std::nullopt, 0,
            { QStringLiteral("2  ") + QStringLiteral("Tea").leftJustified(37) + blanks(8) } },
        RowCase { "negative_price", 42, std::nullopt, QStringLiteral("Refund"), -350, 0,
            { blanks(3) + QStringLiteral("Refund").leftJustified(31)
                + QStringLiteral("   -3.50") } },
        RowCase { "wide_price_widens_not_cut", 48, QStringLiteral("1"), QStringLiteral("Catering"),
            12345678, 0,
            { QStringLiteral("1  ") + QStringLiteral("Catering").leftJustified(36)
                + QStringLiteral("123456.78") } },
        RowCase { "wide_quantity_widens_not_cut", 48, QStringLiteral("1000"),
            QStringLiteral("Napkins"), 100, 0,
            { QStringLiteral("1000") + QStringLiteral("Napkins").leftJustified(36)
                + QStringLiteral("    1.00") } },
        RowCase { "long_word_breaks_hard", 48, QStringLiteral("1"), kFifty, 200, 0,
            { QStringLiteral("1  ") + kFifty.left(37) + QStringLiteral("    2.00"),
                blanks(3) + kFifty.mid(37).leftJustified(37) + blanks(8) } },
        RowCase { "breaks_at_last_blank", 42, QStringLiteral("1"),
            QStringLiteral("Large pepperoni pizza with extra cheese please"), 900, 0,
            { QStringLiteral("1  ") + QStringLiteral("Large pepperoni pizza with").leftJustified(31)
                    + QStringLiteral("    9.00"),
                blanks(3) + QStringLiteral("extra cheese please").leftJustified(31) + blanks(8) } },
        RowCase { "indent_then_double_indent", 48, std::nullopt, kFifty, std::nullopt, 3,
            { blanks(3) + blanks(3) + kFifty.left(34) + blanks(8),
                blanks(3) + (blanks(6) + kFifty.mid(34)).leftJustified(37) + blanks(8) } },
        RowCase { "indent_wider_than_the_column_keeps_every_character", 14, std::nullopt,
            QStringLiteral("abcd"), std::nullopt, 4,
            { blanks(3) + QStringLiteral("  a") + blanks(8),
                blanks(3) + QStringLiteral("  b") + blanks(8),
                blanks(3) + QStringLiteral("  c") + blanks(8),
                blanks(3) + QStringLiteral("  d") + blanks(8) } },
        RowCase { "empty_after_sanitising_prints_nothing", 48, QStringLiteral("3"),
            QStringLiteral(" \U0001F355\u2122 "), 400, 0, {} },
        RowCase { "text_is_sanitised", 48, QStringLiteral("1"), QStringLiteral("Joe\u2019s\tpie"),
            100, 0,
            { QStringLiteral("1  ") + QStringLiteral("Joes pie").leftJustified(37)
                + QStringLiteral("    1.00") } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TotalLine, LabelAndValueAreNeverCut)
{
    GeneratorWrapper out(48);
    const ReceiptLayout layout;
    // Without options the line is 40 wide on 48-column paper: 30 for the label and 10 for the
    // right-aligned value.
    layout.rowTotal(out, QStringLiteral("Total Expenses:"), 1250);
    // The third flag prints the value as a bare count, so 7 stays "7" and does not become a money
    // amount of 0.07.
    layout.rowTotal(out, QStringLiteral("Orders:"), 7, TotalOptions { false, false, true, 40 });
    // An absent value still fills its ten columns with blanks.
    layout.rowTotal(out, QStringLiteral("Started:"), std::nullopt);
    // The amount has 11 characters against a column of 10, so on a width of 48 the label part
    // shrinks from 38 to 37.
    layout.rowTotal(
        out, QStringLiteral("Total"), 123456750, TotalOptions { true, true, false, 48 });
    EXPECT_EQ(printedLines(out.getBytes()),
        QStringList({ QStringLiteral("Total Expenses:").leftJustified(30)
                + QStringLiteral("    \u00A312.50"),
            QStringLiteral("Orders:").leftJustified(30) + QStringLiteral("7").rightJustified(10),
            QStringLiteral("Started:").leftJustified(30) + blanks(10),
            // A value wider than its column widens it leftwards: it still ends at the width.
            QStringLiteral("Total").leftJustified(37) + QStringLiteral("\u00A31234567.50") }));
    // The emphasised total is bold and double height.
    EXPECT_TRUE(out.getBytes().contains(QByteArray::fromHex("1b45011d2101")));
}

struct LongLabelCase
{
    // These names contain blanks and hyphens, which googletest rejects in test names, so the suite
    // takes its suffixes from rowName and not from the raw field.
    const char *name;
    QString label;
    MinorUnits value;
    QStringList lines;
};

// googletest finds this overload by argument-dependent lookup and uses it to show the parameter;
// without it the struct would be dumped as raw bytes.
void PrintTo(const LongLabelCase &c, std::ostream *os)
{
    *os << c.name;
}

class LongTotalLabel : public testing::TestWithParam<LongLabelCase>
{
};

// A label too long for its line wraps onto lines of its own; the value stays at the end of the
// line's width with a blank before it, and no line is wider than the width.
TEST_P(LongTotalLabel, WrapsAndTheValueKeepsItsColumn)
{
    const LongLabelCase &c = GetParam();
    GeneratorWrapper out(48);
    // The width of 40 is less than the paper's 48, so wrapping has to follow the option and not
    // the paper.
    ReceiptLayout().rowTotal(out, c.label, c.value, TotalOptions { false, false, false, 40 });
    EXPECT_EQ(printedLines(out.getBytes()), c.lines);
}

// The first line ends after "door" at 36 characters, because "after" would bring it to 42, over
// the width of 40.
const QString kHundred = QStringLiteral("Replacement glass for the front door after the storm "
                                        "last night, fitted by the landlord's glaziers");

// What decides is whether a blank fits between label and amount. Thirty characters plus a
// ten-character amount fill all 40 columns, so the amount moves to a line of its own behind 30
// blanks. With 29 characters one blank remains and both share a line. The same 30-character label
// also shares its line with a six-character amount, since right-aligning that in ten columns
// leaves four blanks.
INSTANTIATE_TEST_SUITE_P(Labels, LongTotalLabel,
    testing::Values(LongLabelCase { "a hundred characters wrap at blanks", kHundred, 50000,
                        { QStringLiteral("Replacement glass for the front door"),
                            QStringLiteral("after the storm last night, fitted by"),
                            QStringLiteral("the landlord's glaziers").leftJustified(30)
                                + QStringLiteral("\u00A3500.00").rightJustified(10) } },
        LongLabelCase { "thirty characters before a ten-character amount",
            QStringLiteral("CONTACTLESS_CARD_TERMINAL_ONE:"), 12345678,
            { QStringLiteral("CONTACTLESS_CARD_TERMINAL_ONE:"),
                blanks(30) + QStringLiteral("\u00A3123456.78") } },
        LongLabelCase { "twenty-nine characters keep a blank before the amount",
            QStringLiteral("CONTACTLESS_CARD_TERMINAL_1:x"), 12345678,
            { QStringLiteral("CONTACTLESS_CARD_TERMINAL_1:x ")
                + QStringLiteral("\u00A3123456.78") } },
        LongLabelCase { "thirty characters beside a short amount share its line",
            QStringLiteral("CONTACTLESS_CARD_TERMINAL_ONE:"), 1250,
            { QStringLiteral("CONTACTLESS_CARD_TERMINAL_ONE:")
                + QStringLiteral("\u00A312.50").rightJustified(10) } }),
    testing_support::rowName);

TEST(ReverseBanner, LongTextWrapsIntoCentredBandsThenAnEmptyLine)
{
    GeneratorWrapper out(48);
    const QString words = QStringLiteral("Please ring the bell at the side door and leave the "
                                         "food on the bench by the gate thank you very much ok")
                              .left(100);
    // The literal is longer than 100 characters and is cut inside a word; this stops the test if
    // an edit makes it too short.
    ASSERT_EQ(words.size(), 100);
    ReceiptLayout().printReverseBanner(out, words, 2);
    const QStringList lines = printedLines(out.getBytes());
    ASSERT_EQ(lines.size(), 4);
    // Each band fills the paper's 48 columns with at most 46 characters of text, which keeps a
    // blank at either side. Integer division puts the odd blank on the right: 41 characters get 3
    // blanks on the left and 4 on the right.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].size(), 48) << i;
        const QString core = lines[i].trimmed();
        EXPECT_LE(core.size(), 46) << i;
        const int left = int(lines[i].indexOf(core));
        EXPECT_EQ(left, (48 - int(core.size())) / 2) << i;
    }
    EXPECT_EQ(lines[3], QString());
    // Bold (ESC E 1), reverse (GS B 1) and double height (GS ! 1) come before the first character,
    // so the padding blanks print as part of the dark band too.
    EXPECT_TRUE(out.getBytes().startsWith(QByteArray::fromHex("1b45011d42011d2101")));
}

TEST(ReverseBanner, NothingForTextThatSanitisesAway)
{
    GeneratorWrapper out(48);
    ReceiptLayout().printReverseBanner(out, QStringLiteral(" \U0001F600 "));
    // Not even a style change or the closing empty line may be sent.
    EXPECT_TRUE(out.getBytes().isEmpty());
}

struct WrapCase
{
    const char *name;
    QString text;
    int width;
    QStringList lines;
};

class WrapToWidth : public testing::TestWithParam<WrapCase>
{
};

TEST_P(WrapToWidth, BreaksAtBlanksWithinTheWidth)
{
    EXPECT_EQ(wrapToWidth(GetParam().text, GetParam().width), GetParam().lines);
}

// Outer blanks are trimmed and the blanks at a break are swallowed, so a following line starts
// with a word even when the blank falls just past the width, as in "abcd efgh" at 4. A word longer
// than the width is cut hard: ten letters at 4 give 4, 4 and 2. Text of blanks alone gives an
// empty list, not one empty line.
INSTANTIATE_TEST_SUITE_P(Texts, WrapToWidth,
    testing::Values(
        WrapCase { "fits", QStringLiteral("  short  "), 10, { QStringLiteral("short") } },
        WrapCase { "at_blank", QStringLiteral("one two three"), 8,
            { QStringLiteral("one two"), QStringLiteral("three") } },
        WrapCase { "hard_break", QStringLiteral("abcdefghij"), 4,
            { QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij") } },
        WrapCase { "blank_exactly_at_width", QStringLiteral("abcd efgh"), 4,
            { QStringLiteral("abcd"), QStringLiteral("efgh") } },
        WrapCase { "runs_of_blanks", QStringLiteral("ab    cd"), 3,
            { QStringLiteral("ab"), QStringLiteral("cd") } },
        WrapCase { "empty", QStringLiteral("   "), 5, {} }),
    [](const auto &info) { return std::string(info.param.name); });
