/*
 * Appends what one EscPosBuilder returns to a single buffer, in call order, which keeps the
 * builder's style memory in step with the document.
 */
#include "peripheral/escpos/generator_wrapper.h"

namespace escpos {

GeneratorWrapper::GeneratorWrapper(int columns)
    : m_columns(columns)
{
    // The returned command is not needed here, since the builder keeps the table number.
    m_builder.setGlobalCodeTable(QStringLiteral("CP1252"));
}

void GeneratorWrapper::text(const QString &text, const TextStyle &style)
{
    m_bytes.append(withoutLeadingHome(m_builder.text(text, style)));
}

void GeneratorWrapper::reset()
{
    m_bytes.append(m_builder.reset());
}

void GeneratorWrapper::hr()
{
    text(QString(m_columns, QLatin1Char('-')));
}

void GeneratorWrapper::emptyLines(int n)
{
    m_bytes.append(m_builder.emptyLines(n));
}

void GeneratorWrapper::cut()
{
    m_bytes.append(m_builder.cut());
}

void GeneratorWrapper::imageRaster(const RasterImage &image)
{
    m_bytes.append(m_builder.rasterImage(image));
}

QByteArray GeneratorWrapper::withoutLeadingHome(const QByteArray &bytes)
{
    static const QByteArray home = QByteArray::fromHex("1b240000");
    // Only one command at the very start is removed; the same bytes further on stay.
    return bytes.size() > 3 && bytes.startsWith(home) ? bytes.mid(4) : bytes;
}

} // namespace escpos
