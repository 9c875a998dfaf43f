#pragma once

#include <QColor>
#include <QFont>

// One text style of the kit: Inter at a pixel size, weight, colour and letter spacing, with a line
// height of 1.25 times the size (the extra space split above and below the text). Digits are
// tabular because the kit's Inter faces carry the tabular figures as their plain digits.
class QLabel;
class QWidget;

class PosTextStyle
{
public:
    PosTextStyle(qreal size, int weight, QColor colour, qreal letterSpacing = 0);

    const QFont &font() const { return m_font; }
    const QColor &color() const { return m_color; }
    qreal size() const { return m_size; }
    int weight() const { return m_weight; }
    qreal letterSpacing() const { return m_letterSpacing; }
    qreal lineHeight() const { return m_size * m_lineHeightFactor; }
    qreal lineHeightFactor() const { return m_lineHeightFactor; }

    // Callers change a style by deriving a copy, never by building a new one.
    PosTextStyle withSize(qreal size) const;
    PosTextStyle withWeight(int weight) const;
    PosTextStyle withColor(const QColor &colour) const;
    PosTextStyle withLetterSpacing(qreal spacing) const;
    PosTextStyle withLineHeight(qreal factor) const;

private:
    void rebuildFont();

    qreal m_size;
    int m_weight;
    QColor m_color;
    qreal m_letterSpacing;
    qreal m_lineHeightFactor = 1.25;
    QFont m_font;
};

// The kit's ten styles, built on first use and shared.
struct PosText
{
    static const QString family; // "Inter Tabular": Inter whose plain digits are tabular

    static const PosTextStyle &overline();
    static const PosTextStyle &tag();
    static const PosTextStyle &caption();
    static const PosTextStyle &meta();
    static const PosTextStyle &body();
    static const PosTextStyle &label();
    static const PosTextStyle &title();
    static const PosTextStyle &heading();
    static const PosTextStyle &display();
    static const PosTextStyle &amount();
};

// A plain label drawn in one of the kit's styles (font and colour).
QLabel *posStyledLabel(const QString &text, const PosTextStyle &style, QWidget *parent);
