/*
 * Parses an HTTP answer piece by piece, however the network splits it. New bytes join a pending
 * buffer, and each step removes from its front what it has consumed, so an incomplete piece simply
 * waits for the next feed. The head must be finished first because it chooses the framing by which
 * the body is read. A body without a stated end is completed only by the close of the connection.
 */
#include "peripheral/printing/ipp_answer_reader.h"

#include "peripheral/printing/printer_exceptions.h"

#include <QList>
#include <QString>

namespace {

// Limits what is buffered while a terminator is still missing, so an answer without one cannot
// grow the buffer for ever.
constexpr qsizetype kMaxHeadBytes = 16384;

PrinterConnectionException malformedAnswer(const QString &why)
{
    return PrinterConnectionException(
        PrinterConnectionException::Kind::socket, QStringLiteral("Malformed HTTP answer: ") + why);
}

} // namespace

void IppAnswerReader::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    if (!m_headDone) {
        readHead();
    }
    // Not an else: bytes that arrived together with the end of the head are read as body at once.
    // A Content-Length of 0 therefore completes in the same call.
    if (m_headDone && !m_complete) {
        readBody();
    }
}

void IppAnswerReader::closed()
{
    if (m_complete) {
        return;
    }
    if (m_headDone && m_framing == Framing::toClose) {
        m_complete = true;
        return;
    }
    throw PrinterConnectionException(PrinterConnectionException::Kind::socket,
        QStringLiteral("The printer closed the connection mid-answer"));
}

void IppAnswerReader::readHead()
{
    const qsizetype end = m_pending.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_pending.size() > kMaxHeadBytes) {
            throw malformedAnswer(QStringLiteral("the head is too long"));
        }
        return;
    }
    const QList<QByteArray> lines = m_pending.left(end).split('\n');
    m_pending.remove(0, end + 4);
    // "HTTP/1.1 200 OK" splits into three parts and gives 200. With the number missing or
    // unreadable, `ok` stays false and the answer is rejected.
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    m_status = statusLine.size() >= 2 ? statusLine[1].toInt(&ok) : 0;
    if (!ok || !statusLine[0].startsWith("HTTP/1.")) {
        throw malformedAnswer(QStringLiteral("no status line"));
    }
    m_framing = Framing::toClose;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            m_framing = Framing::chunked;
        } else if (name == "content-length" && m_framing != Framing::chunked) {
            m_remaining = value.toLongLong(&ok);
            if (!ok || m_remaining < 0) {
                throw malformedAnswer(QStringLiteral("a bad Content-Length"));
            }
            m_framing = Framing::length;
        }
    }
    m_headDone = true;
}

void IppAnswerReader::keep(const QByteArray &part)
{
    if (m_discard) {
        return;
    }
    // Tested before appending, so the kept body never exceeds the limit; discarded parts do not
    // count towards it.
    if (m_body.size() + part.size() > m_maxBody) {
        throw IppFormatException(QStringLiteral("IPP response exceeds the supported size"));
    }
    m_body += part;
}

void IppAnswerReader::readBody()
{
    switch (m_framing) {
    case Framing::toClose:
        keep(m_pending);
        m_pending.clear();
        return;
    case Framing::length: {
        // Takes no more than is still owed: with 100 bytes due and 60 pending, 40 remain and the
        // body stays incomplete.
        const QByteArray part = m_pending.left(m_remaining);
        keep(part);
        m_pending.remove(0, part.size());
        m_remaining -= part.size();
        m_complete = m_remaining == 0;
        return;
    }
    case Framing::chunked:
        readChunks();
        return;
    }
}

// m_remaining doubles as the state: above 0 it counts chunk data still owed, -2 means the line end
// after the data is due, 0 means a size or trailer line. For a chunk of 5 it goes 5, -2, 0.
void IppAnswerReader::readChunks()
{
    for (;;) {
        if (m_remaining > 0) { // inside a chunk's data
            const QByteArray part = m_pending.left(m_remaining);
            keep(part);
            m_pending.remove(0, part.size());
            m_remaining -= part.size();
            if (m_remaining > 0) {
                return;
            }
            m_remaining = -2; // the data's closing CRLF comes next
        }
        const qsizetype lineEnd = m_pending.indexOf("\r\n");
        if (lineEnd < 0) {
            if (m_pending.size() > kMaxHeadBytes) {
                throw malformedAnswer(QStringLiteral("a chunk line is too long"));
            }
            return;
        }
        const QByteArray line = m_pending.left(lineEnd).trimmed();
        m_pending.remove(0, lineEnd + 2);
        if (m_remaining == -2) {
            m_remaining = 0;
            continue;
        }
        if (m_inTrailer) {
            if (line.isEmpty()) {
                m_complete = true;
                return;
            }
            continue;
        }
        bool ok = false;
        // Sizes are hexadecimal and anything after a semicolon is dropped: "1a;x=1" gives 26.
        const qsizetype size = line.split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            throw malformedAnswer(QStringLiteral("a bad chunk size"));
        }
        // A zero size ends the data, but the answer is complete only after the empty line that
        // closes the trailer.
        if (size == 0) {
            m_inTrailer = true;
            continue;
        }
        m_remaining = size;
    }
}
