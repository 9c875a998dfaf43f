/*
 * Turns a JSON value into readable text in one recursive walk, with a cap on how much text is
 * kept. The three public functions each set up a writer that appends pieces in document order,
 * keeping what fits and adding the full length of each piece to a running total. Lengths are in
 * UTF-16 units, because the result is a QString while the input views are UTF-8, so two small
 * helpers measure and cut UTF-8 before it is converted. Secret members are masked during the walk,
 * before their values reach the buffer.
 */
#include "server/json/json_text_form.h"

#include "platform/crash_report_scrubber.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// UTF-16 units of a UTF-8 text (what QString::size() would say), without converting it.
qsizetype utf16Length(std::string_view utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so each character is counted once, at its
        // lead byte. Lead bytes from 0xF0 start four-byte sequences, which become a surrogate
        // pair: an "é" followed by an emoji is six bytes but 1 + 2 = 3 units.
        if ((b & 0xC0) != 0x80) {
            units += (b >= 0xF0) ? 2 : 1;
        }
    }
    return units;
}

// The longest prefix (in bytes) of a UTF-8 text that holds at most `units` UTF-16 units.
size_t utf8PrefixBytes(std::string_view utf8, qsizetype units)
{
    qsizetype used = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80) {
            continue;
        }
        const qsizetype need = b >= 0xF0 ? 2 : 1;
        // Returning at a lead byte keeps whole characters only. With "a" plus an emoji and room
        // for 2 units, the emoji would make 1 + 2 = 3, so the cut is at byte 1 and no half
        // surrogate pair is left.
        if (used + need > units) {
            return i;
        }
        used += need;
    }
    return utf8.size();
}

QString numberText(JsonValue value)
{
    // Integers are printed from their own types, since a double would lose digits above 2^53. The
    // unsigned kind needs its own branch because toInt() throws for it.
    if (value.kind() == JsonKind::integer) {
        return QString::number(value.toInt());
    }
    if (value.kind() == JsonKind::unsignedInteger) {
        return QString::number(value.toUInt());
    }
    // Shortest form that reads back the same; a whole decimal keeps its ".0".
    const double d = value.toDouble();
    std::array<char, 64> buffer {};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d);
    QString text = QString::fromLatin1(buffer.data(), ec == std::errc() ? end - buffer.data() : 0);
    // The shortest form of 12.0 is "12", which becomes "12.0" here; "0.5" and "1e+30" already read
    // as decimals and stay as they are.
    if (std::isfinite(d) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QLatin1String(".0");
    }
    return text;
}

// One list of secret keys for reports, console lines and the text form of documents.
bool isSecretKey(std::string_view key)
{
    return platform::ReportScrubber::isSecretKey(
        QString::fromUtf8(key.data(), qsizetype(key.size())));
}

// Writes the text form into a buffer of at most `limit` characters and counts the rest without
// keeping it.
class TextFormWriter
{
public:
    TextFormWriter(qsizetype limit, bool scrub)
        : m_limit(limit)
        , m_scrub(scrub)
    { }

    // Calls itself for each nested value, so stack use grows with the depth of the document. The
    // switch picks the accessor that matches the kind, which keeps the throwing accessors from
    // failing here.
    void write(JsonValue value)
    {
        switch (value.kind()) {
        case JsonKind::missing:
        case JsonKind::null:
            append(std::string_view("null"));
            break;
        case JsonKind::boolean:
            append(std::string_view(value.toBool() ? "true" : "false"));
            break;
        case JsonKind::integer:
        case JsonKind::unsignedInteger:
        case JsonKind::decimal:
            append(numberText(value));
            break;
        case JsonKind::text:
            append(value.textView());
            break;
        case JsonKind::array: {
            append(std::string_view("["));
            bool first = true;
            for (const JsonValue element : value.elements()) {
                if (!first) {
                    append(std::string_view(", "));
                }
                first = false;
                write(element);
            }
            append(std::string_view("]"));
            break;
        }
        case JsonKind::object: {
            append(std::string_view("{"));
            bool first = true;
            for (const JsonMember member : value.members()) {
                if (!first) {
                    append(std::string_view(", "));
                }
                first = false;
                append(member.key);
                append(std::string_view(": "));
                // The check comes before the descent, so a secret member holding a map or list is
                // replaced whole and nothing below it is visited. The total then counts the 10
                // characters of the mask, not the hidden value.
                if (m_scrub && isSecretKey(member.key)) {
                    append(std::string_view("[Filtered]"));
                } else {
                    write(member.value);
                }
            }
            append(std::string_view("}"));
            break;
        }
        }
    }

    void append(std::string_view utf8)
    {
        const qsizetype units = utf16Length(utf8);
        const qsizetype room = m_limit - m_text.size();
        if (units <= room) {
            m_text += QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        } else if (room > 0) {
            const size_t bytes = utf8PrefixBytes(utf8, room);
            m_text += QString::fromUtf8(utf8.data(), qsizetype(bytes));
        }
        // Counts the whole piece even when it was cut or dropped. With limit 5, the list "[alpha,
        // beta]" keeps "[alph" while the total reaches 1 + 5 + 2 + 4 + 1 = 13.
        m_total += units;
    }

    void append(const QString &text)
    {
        const qsizetype room = m_limit - m_text.size();
        // The clamp to 0 matters for a negative limit: QString::left() returns the whole string
        // when given a negative count.
        m_text += room >= text.size() ? text : text.left(std::max<qsizetype>(room, 0));
        m_total += text.size();
    }

    QString text() const { return m_text; }
    qsizetype total() const { return m_total; }

private:
    qsizetype m_limit;
    bool m_scrub;
    QString m_text;
    qsizetype m_total = 0;
};

} // namespace

QString jsonTextForm(JsonValue value)
{
    // The largest possible limit means nothing is cut, and secret members are written out with
    // their values.
    TextFormWriter writer(std::numeric_limits<qsizetype>::max(), false);
    writer.write(value);
    return writer.text();
}

BoundedText jsonTextFormBounded(JsonValue value, qsizetype limit, bool scrubSecrets)
{
    TextFormWriter writer(limit, scrubSecrets);
    writer.write(value);
    return { writer.text(), writer.total() };
}

BoundedText utf8TextBounded(std::string_view utf8, qsizetype limit)
{
    TextFormWriter writer(limit, false);
    // Goes straight to append(), so the bytes are taken as plain text and not parsed as JSON.
    writer.append(utf8);
    return { writer.text(), writer.total() };
}
