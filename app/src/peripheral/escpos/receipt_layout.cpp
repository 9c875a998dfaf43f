/*
 * Turns item, total and banner data into lines of fixed character width and writes them to a
 * GeneratorWrapper. Item and banner text is first reduced by sanitizeText, then cut at blanks by
 * breakAt, which rows and wrapToWidth share; amounts go through money() or priceColumn. Padding is
 * counted in characters, so each character must take one printer column. The only state is the
 * currency, which no method changes, so one layout can serve several documents.
 */
#include "peripheral/escpos/receipt_layout.h"

#include "peripheral/escpos/generator_wrapper.h"

namespace escpos {

namespace {

const QString kDefaultCode = QStringLiteral("GBP");

// These UTF-16 high surrogates open the pairs for U+1F000 to U+1FBFF, the range that holds most
// emoji.
bool isEmojiLead(char16_t unit)
{
    return unit == 0xD83C || unit == 0xD83D || unit == 0xD83E;
}

// The index where a chunk of at most `width` characters ends: at the last blank within reach,
// else hard at `width`.
qsizetype breakAt(const QString &text, qsizetype width)
{
    // The search starts at index `width` itself, so a word that exactly fills the line stays
    // whole: "ab cd" at width 2 finds the blank at 2. A blank at 0 or none at all gives `width`,
    // so the cut always moves forward.
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), width);
    return blank <= 0 ? width : blank;
}

QString withoutLeadingSpace(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    return text.mid(i);
}

QString priceColumn(std::optional<MinorUnits> price)
{
    // No price leaves the column blank, while a price of zero prints "--".
    if (!price) {
        return QString(ReceiptLayout::kPriceWidth, QLatin1Char(' '));
    }
    const QString value = *price == 0 ? QStringLiteral("--") : money::digits(*price);
    return value.rightJustified(ReceiptLayout::kPriceWidth, QLatin1Char(' '));
}

} // namespace

QString sanitizeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // Both halves of the pair are skipped together. A lead without its low half falls through
        // and is dropped by the Latin-1 test at the end.
        if (isEmojiLead(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (unit == 0x00A9 || unit == 0x00AE || (unit >= 0x2000 && unit <= 0x3300)) {
            continue;
        }
        if (unit <= 0x1F || unit == 0x7F) {
            out.append(QLatin1Char(' '));
            continue;
        }
        if (unit <= 0xFF) {
            out.append(QChar(unit));
        }
    }
    return out;
}

QStringList wrapToWidth(const QString &text, int width)
{
    QStringList lines;
    // A reach of at least 1 makes each pass consume a character, so the loop ends even for a zero
    // or negative width.
    const qsizetype reach = std::max(1, width);
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        if (rest.size() <= reach) {
            lines.append(rest);
            break;
        }
        const qsizetype cut = breakAt(rest, reach);
        QString line = rest.left(cut);
        while (!line.isEmpty() && line.back().isSpace()) {
            line.chop(1);
        }
        lines.append(line);
        rest = withoutLeadingSpace(rest.mid(cut));
    }
    return lines;
}

ReceiptLayout::ReceiptLayout(ReceiptCurrency currency)
    : m_currency(std::move(currency))
{ }

// A single character above 0xFF swaps the whole symbol for the code: "€" (U+20AC) with the code
// "EUR" prefixes amounts with "EUR".
QString ReceiptLayout::currencyPrefix() const
{
    const QString symbol = m_currency.symbol.value_or(money::kDefaultSymbol);
    const bool printable
        = std::all_of(symbol.cbegin(), symbol.cend(), [](QChar c) { return c.unicode() < 0x100; });
    return printable ? symbol : m_currency.code.value_or(kDefaultCode);
}

QString ReceiptLayout::money(MinorUnits minor) const
{
    // The sign is taken off first so that it stands before the currency: -1250 becomes "-£12.50",
    // not "£-12.50".
    const QString sign = minor < 0 ? QStringLiteral("-") : QString();
    return sign + currencyPrefix() + money::digits(minor < 0 ? -minor : minor);
}

// Each pass prints one line and removes its text from `rest`. On 42 columns the text gets 42 - 3 -
// 8 = 31; a quantity of four characters leaves 30 on the first line.
void ReceiptLayout::row(GeneratorWrapper &out, const std::optional<QString> &quantity,
    const QString &text, std::optional<MinorUnits> price, RowOptions options) const
{
    QString rest = sanitizeText(text).trimmed();
    if (rest.isEmpty()) {
        return;
    }
    const int columns = out.columns();
    const int textWidth = columns - kQuantityWidth - kPriceWidth;
    TextStyle style;
    style.bold = options.bold;

    const QString quantityText = quantity.value_or(QString());
    QString quantityCol = quantityText.leftJustified(kQuantityWidth, QLatin1Char(' '));
    QString priceCol = priceColumn(price);
    QString indent(std::max(0, options.nextTab), QLatin1Char(' '));
    // The text column gives way to a wide quantity or price on the first line.
    int lineWidth = std::max(1,
        textWidth - int(quantityCol.size() - kQuantityWidth) - int(priceCol.size() - kPriceWidth));
    while (!rest.isEmpty()) {
        // An indent never takes the whole column: every line carries some text.
        indent.truncate(std::max(0, lineWidth - 1));
        const int available = lineWidth - int(indent.size());
        const qsizetype cut = rest.size() <= available ? rest.size() : breakAt(rest, available);
        const QString chunk = rest.left(cut);
        // The chunk was cut to fit beside the indent, so the truncating justification only pads
        // here and loses no text.
        const QString textCol = (indent + chunk).leftJustified(lineWidth, QLatin1Char(' '), true);
        out.text(quantityCol + textCol + priceCol, style);
        rest = withoutLeadingSpace(rest.mid(cut));
        // Quantity and price belong to the first line only. Continuation lines carry blanks in
        // both columns and get the full text width back, so the columns stay aligned.
        quantityCol = QString(kQuantityWidth, QLatin1Char(' '));
        priceCol = QString(kPriceWidth, QLatin1Char(' '));
        indent = QString(std::max(0, options.nextTab * 2), QLatin1Char(' '));
        lineWidth = textWidth;
    }
}

void ReceiptLayout::rowTotal(GeneratorWrapper &out, const QString &label,
    std::optional<MinorUnits> value, TotalOptions options) const
{
    QString valueText;
    // Without a value the label prints alone, which lets a caller use the line as a caption.
    if (value) {
        valueText = options.isCount ? QString::number(*value) : money(*value);
    }
    rowTotalText(out, label, valueText, options);
}

// Label and value are printed as given, without sanitizeText, so a caller passing text from data
// reduces it first.
void ReceiptLayout::rowTotalText(GeneratorWrapper &out, const QString &label,
    const QString &valueText, TotalOptions options) const
{
    TextStyle style;
    style.bold = options.bold;
    style.height = options.emphasis ? 2 : 1;
    // The value keeps its column with at least one blank before it: a label too long for the
    // line wraps over the width, and its last part shares the value's line only where it fits.
    const int valueWidth = std::max(kTotalValueWidth, int(valueText.size()));
    // The first test keeps the label out of the value column, the second keeps the blank between
    // them. At width 40 a 6-character value allows a label of 30; a 12-character value fills its
    // column, so the limit is 27 rather than 28.
    const auto fits = [&](const QString &text) {
        return text.size() <= options.width - valueWidth
            && text.size() + 1 + valueText.size() <= options.width;
    };
    QStringList parts = fits(label) ? QStringList { label } : wrapToWidth(label, options.width);
    // An empty last part puts the value on a line of its own. It also guarantees that takeLast()
    // below has an element when wrapping yields nothing.
    if (parts.isEmpty() || !fits(parts.last())) {
        parts << QString();
    }
    const QString last = parts.takeLast();
    for (const QString &part : parts) {
        out.text(part, style);
    }
    out.text(last.leftJustified(options.width - valueWidth, QLatin1Char(' '))
            + valueText.rightJustified(valueWidth, QLatin1Char(' ')),
        style);
}

void ReceiptLayout::printReverseBanner(GeneratorWrapper &out, const QString &text, int height) const
{
    const QString t = sanitizeText(text).trimmed();
    if (t.isEmpty()) {
        return;
    }
    const int columns = out.columns();
    TextStyle style;
    style.bold = true;
    style.reverse = true;
    style.height = height;
    // Wrapping at two columns less than the paper leaves a blank at either side of the longest
    // line.
    for (const QString &line : wrapToWidth(t, columns - 2)) {
        // The padding is printed too, so the reverse bar spans the full width. An odd remainder
        // goes to the right: 5 characters on 42 columns get 18 blanks before and 19 after.
        const int pad = std::max(0, columns - int(line.size()));
        out.text(
            QString(pad / 2, QLatin1Char(' ')) + line + QString(pad - pad / 2, QLatin1Char(' ')),
            style);
    }
    out.text(QString());
}

} // namespace escpos
