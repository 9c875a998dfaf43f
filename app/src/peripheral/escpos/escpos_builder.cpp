/*
 * Turns styled text lines, feeds, cuts and pictures into ESC/POS byte sequences. Each call returns
 * its bytes and sends nothing itself. The style memory assumes that the printer receives those
 * bytes complete and in call order, so dropping or swapping a returned text line leaves memory and
 * printer in different styles. A text line passes through encoding, then the code table choice,
 * then the style comparison, and both steps that can throw come before the memory changes.
 */
#include "peripheral/escpos/escpos_builder.h"

#include <algorithm>

namespace escpos {

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;
constexpr char LF = 0x0A;

QByteArray seq(std::initializer_list<char> bytes)
{
    // The length is passed explicitly because commands contain zero bytes, as in ESC $ 0 0, where
    // a C string would end early.
    return QByteArray(bytes.begin(), qsizetype(bytes.size()));
}

struct CodeTable
{
    const char *name;
    int number;
};

// Epson's numbering, which the printers we support share.
constexpr CodeTable kCodeTables[] = {
    { "CP437", 0 },
    { "CP850", 2 },
    { "CP1252", 16 },
    { "CP858", 19 },
};

QByteArray twoBytes(int value)
{
    // Low byte first, as the raster command expects: 300 is 0x012C and becomes 2C 01. Bits above
    // the sixteenth are lost.
    QByteArray out;
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
    return out;
}

QByteArray toggle(char lead, char command, bool on)
{
    return seq({ lead, command, char(on ? 1 : 0) });
}

// Latin-1 with the few typographic marks that have a plain stand-in.
QByteArray encodeLatin1(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x00B4:
        case 0x2019:
            out.append('\'');
            continue;
        case 0x00BB:
            out.append('"');
            continue;
        case 0x2022:
            out.append('.');
            continue;
        default:
            break;
        }
        // One character must become exactly one byte, so the euro sign, U+20AC, throws here.
        if (c.unicode() > 0xFF) {
            throw EscPosEncodingError(QStringLiteral("The printer cannot print the character U+%1")
                                          .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                          .toUpper()
                                          .toStdString());
        }
        out.append(char(c.unicode()));
    }
    return out;
}

} // namespace

std::optional<int> EscPosBuilder::codeTableNumber(const QString &name)
{
    for (const CodeTable &table : kCodeTables) {
        if (name.compare(QLatin1StringView(table.name), Qt::CaseInsensitive) == 0) {
            return table.number;
        }
    }
    return std::nullopt;
}

QByteArray EscPosBuilder::setGlobalCodeTable(const QString &name)
{
    const std::optional<int> number = codeTableNumber(name);
    if (!number) {
        throw EscPosEncodingError("Unknown printer code table " + name.toStdString());
    }
    // Assigned only after the lookup succeeds, so an unknown name keeps the previous table.
    m_globalTable = *number;
    return seq({ ESC, 't', char(m_globalTable) });
}

QByteArray EscPosBuilder::reset()
{
    // ESC @ puts the printer back to its defaults, so the memory must follow and the code table
    // has to be selected again.
    m_current = TextStyle {};
    return seq({ ESC, '@', ESC, 't', char(m_globalTable) });
}

QByteArray EscPosBuilder::styleChanges(const TextStyle &style)
{
    QByteArray out;
    if (style.align != m_current.align) {
        const char code = style.align == Align::left ? '0'
            : style.align == Align::centre           ? '1'
                                                     : '2';
        out.append(seq({ ESC, 'a', code }));
    }
    if (style.bold != m_current.bold) {
        out.append(toggle(ESC, 'E', style.bold));
    }
    if (style.reverse != m_current.reverse) {
        out.append(toggle(GS, 'B', style.reverse));
    }
    if (style.underline != m_current.underline) {
        out.append(toggle(ESC, '-', style.underline));
    }
    if (style.font != m_current.font) {
        out.append(toggle(ESC, 'M', style.font == Font::b));
    }
    // Both multipliers share one command byte, so a change in either resends both. Width 2 with
    // height 3 gives 1 * 16 + 2 = 18.
    if (style.width != m_current.width || style.height != m_current.height) {
        const int width = std::clamp(style.width, 1, 8);
        const int height = std::clamp(style.height, 1, 8);
        out.append(seq({ GS, '!', char((width - 1) * 16 + (height - 1)) }));
    }
    m_current = style;
    return out;
}

QByteArray EscPosBuilder::text(const QString &text, const TextStyle &style, int linesAfter)
{
    // Encode first: a line the printer cannot print leaves the style memory untouched.
    const QByteArray encoded = encodeLatin1(text);
    int table = m_globalTable;
    if (style.codeTable) {
        const std::optional<int> number = codeTableNumber(*style.codeTable);
        if (!number) {
            throw EscPosEncodingError(
                "Unknown printer code table " + style.codeTable->toStdString());
        }
        table = *number;
    }
    QByteArray out = seq({ ESC, '$', 0, 0 });
    out.append(styleChanges(style));
    // FS . leaves Kanji mode, in which bytes above 0x7F could be read as halves of two-byte
    // characters.
    out.append(seq({ FS, '.' }));
    out.append(seq({ ESC, 't', char(table) }));
    out.append(encoded);
    // The first feed ends the line itself, so 0 or a negative linesAfter gives one feed and 2
    // gives three.
    out.append(QByteArray(std::max(0, linesAfter) + 1, LF));
    return out;
}

QByteArray EscPosBuilder::emptyLines(int n) const
{
    return n < 1 ? QByteArray() : QByteArray(n, LF);
}

QByteArray EscPosBuilder::cut() const
{
    QByteArray out(5, LF);
    out.append(seq({ GS, 'V', '0' }));
    return out;
}

QByteArray EscPosBuilder::rasterImage(const RasterImage &image)
{
    QByteArray out = seq({ ESC, 'a', '1' });
    // Centring is sent whatever the memory holds, then recorded, so that the next left-aligned
    // line sends its own alignment command.
    m_current.align = Align::centre;
    out.append(seq({ GS, 'v', '0', 0 }));
    // The printer takes widthBytes * height bytes after this header as picture data, so `rows`
    // must hold exactly that many; with fewer, the text that follows is swallowed into the
    // picture.
    out.append(twoBytes(image.widthBytes));
    out.append(twoBytes(image.height));
    out.append(image.rows);
    return out;
}

} // namespace escpos
