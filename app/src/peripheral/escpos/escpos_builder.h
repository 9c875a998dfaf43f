#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace escpos {

enum class Align { left, centre, right };
enum class Font { a, b };

// How one text line is printed. Height and width are the printer's multipliers (1 to 8).
struct TextStyle
{
    bool bold = false;
    bool reverse = false; // white on black
    bool underline = false;
    Align align = Align::left;
    int height = 1;
    int width = 1;
    Font font = Font::a;
    std::optional<QString> codeTable; // none: the builder's global table

    // Centred text, as document headings print it.
    static TextStyle centred(bool bold = false, int height = 1, int width = 1)
    {
        TextStyle style;
        style.align = Align::centre;
        style.bold = bold;
        style.height = height;
        style.width = width;
        return style;
    }

    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// A 1-bit picture ready for the printer: rows of `widthBytes` bytes, the leftmost pixel in the
// highest bit, a set bit printing black.
struct RasterImage
{
    int widthBytes = 0;
    int height = 0;
    QByteArray rows;

    friend bool operator==(const RasterImage &, const RasterImage &) = default;
};

// Text that the printer's code table cannot hold, or a code table the printer does not know.
class EscPosEncodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Produces the bytes of thermal receipt printers for 80 mm paper. It remembers the style the
// printer is in, so a text line sends only the style commands that change something.
class EscPosBuilder
{
public:
    // The code page numbers of our printers' character tables, by name.
    static std::optional<int> codeTableNumber(const QString &name);

    // Selects the table later text is encoded for; answers ESC t n. Throws EscPosEncodingError
    // for a table the printers do not have.
    QByteArray setGlobalCodeTable(const QString &name);
    // The initialise command and the global code table; the style memory returns to the default.
    QByteArray reset();
    // One text line: absolute position 0, the style changes, the table, the text and
    // linesAfter + 1 line feeds. Throws EscPosEncodingError for a character above U+00FF.
    QByteArray text(const QString &text, const TextStyle &style = {}, int linesAfter = 0);
    QByteArray emptyLines(int n) const;
    // Feeds the paper past the cutter and cuts it fully.
    QByteArray cut() const;
    // The picture centred, as one raster block.
    QByteArray rasterImage(const RasterImage &image);

private:
    QByteArray styleChanges(const TextStyle &style);

    int m_globalTable = 0;
    TextStyle m_current;
};

} // namespace escpos
