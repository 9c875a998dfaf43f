#pragma once

#include "peripheral/escpos/escpos_builder.h"

#include <QByteArray>
#include <QString>

namespace escpos {

// Collects the bytes of one document for a printer of a given width; discarded after getBytes.
// The global code table is CP1252: it reaches the document with `reset` and before every line.
class GeneratorWrapper
{
public:
    static constexpr int kDefaultColumns = 48;

    explicit GeneratorWrapper(int columns = kDefaultColumns);

    // Characters per line in font A at normal width.
    int columns() const { return m_columns; }

    void text(const QString &text, const TextStyle &style = {});
    void reset();
    // One line of `columns` "-" in the default style.
    void hr();
    void emptyLines(int n);
    void cut();
    void imageRaster(const RasterImage &image);
    const QByteArray &getBytes() const { return m_bytes; }

    // The bytes without a leading "absolute position 0" command (1B 24 00 00).
    static QByteArray withoutLeadingHome(const QByteArray &bytes);

private:
    EscPosBuilder m_builder;
    QByteArray m_bytes;
    int m_columns;
};

} // namespace escpos
