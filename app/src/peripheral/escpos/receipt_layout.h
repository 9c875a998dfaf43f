#pragma once

#include "utils/money.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace escpos {

class GeneratorWrapper;

// Text taken from data, reduced to what a Latin-1 printer can print: symbols, typographic
// punctuation and emoji dropped, control characters turned into blanks.
QString sanitizeText(const QString &text);

// The text in lines of at most `width` characters, broken at blanks where there is one.
QStringList wrapToWidth(const QString &text, int width);

// The currency of printed amounts: the company's symbol, or its code when the printer cannot
// print the symbol. None means not set ("£" and "GBP").
struct ReceiptCurrency
{
    std::optional<QString> symbol;
    std::optional<QString> code;
};

struct RowOptions
{
    bool bold = false;
    int nextTab = 0; // the first line's indent; continuation lines get twice this
};

struct TotalOptions
{
    bool bold = false;
    bool emphasis = false; // double height
    bool isCount = false; // a whole number, no currency
    int width = 40;
};

// The line kinds every receipt document is written with: item lines (quantity, text, price),
// total lines (label, amount) and reverse banners.
class ReceiptLayout
{
public:
    static constexpr int kQuantityWidth = 3;
    static constexpr int kPriceWidth = 8;
    static constexpr int kTotalValueWidth = 10;

    explicit ReceiptLayout(ReceiptCurrency currency = {});

    QString currencyPrefix() const;
    // "-" for a negative value, the prefix, the absolute value with two decimals.
    QString money(MinorUnits value) const;

    // One item; nothing when the sanitised text is empty. A quantity or price wider than its
    // column widens it at the cost of the text column: numbers are never cut.
    void row(GeneratorWrapper &out, const std::optional<QString> &quantity, const QString &text,
        std::optional<MinorUnits> price, RowOptions options = {}) const;
    // One total line; neither label nor value is ever cut. The value ends at `width`, with at
    // least one blank before it: a longer label wraps onto lines of its own above it.
    // A count (options.isCount) prints the value as a whole number without a currency.
    void rowTotal(GeneratorWrapper &out, const QString &label, std::optional<MinorUnits> value,
        TotalOptions options = {}) const;
    // A total line whose value column holds the text as it is ("n/a" for an unknown figure).
    void rowTotalText(GeneratorWrapper &out, const QString &label, const QString &valueText,
        TotalOptions options = {}) const;
    // Centred bold white-on-black lines spanning the paper, then one empty line.
    void printReverseBanner(GeneratorWrapper &out, const QString &text, int height = 1) const;

private:
    ReceiptCurrency m_currency;
};

} // namespace escpos
