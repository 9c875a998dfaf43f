#pragma once

#include <QByteArray>
#include <QIODevice>

// A request body that can be read only once. Qt's HTTP client sends a request again when its
// connection closes before any answer byte; for a write that the server may already have carried
// out (an order confirmed, a payment taken) that would do it twice. A body that cannot be rewound
// makes Qt give up instead (ContentReSendError), so every request is sent at most once.
class HttpSendOnceBody : public QIODevice
{
    Q_OBJECT
public:
    explicit HttpSendOnceBody(QByteArray data, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override;
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
};
