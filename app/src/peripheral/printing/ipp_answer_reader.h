#pragma once

#include <QByteArray>

// Reads a printer's HTTP/1.1 answer to the IPP job as it arrives: the head, then a body framed by
// Content-Length, chunked transfer coding or the end of the connection. Throws
// PrinterConnectionException for a malformed head or chunk line (either limited to 16 KB) and
// IppFormatException for a body kept past `maxBody`.
class IppAnswerReader
{
public:
    explicit IppAnswerReader(qsizetype maxBody)
        : m_maxBody(maxBody)
    { }

    bool hasHead() const { return m_headDone; }
    int status() const { return m_status; }
    bool complete() const { return m_complete; }
    const QByteArray &body() const { return m_body; }
    // A failure status's body is read to its end but not kept.
    void discardBody() { m_discard = true; }

    void feed(const QByteArray &bytes);
    // The connection ended: complete for a body that runs to the end, else cut short.
    void closed();

private:
    enum class Framing { length, chunked, toClose };

    void readHead();
    void keep(const QByteArray &part);
    void readBody();
    void readChunks();

    qsizetype m_maxBody;
    QByteArray m_pending;
    QByteArray m_body;
    bool m_headDone = false;
    bool m_complete = false;
    bool m_discard = false;
    bool m_inTrailer = false;
    int m_status = 0;
    Framing m_framing = Framing::toClose;
    qsizetype m_remaining = 0;
};
