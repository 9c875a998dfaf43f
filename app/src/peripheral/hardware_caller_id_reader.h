/*
 * Gives a USB caller-ID reader a channel name, fixed at construction; the base class lets a reader
 * be owned and deleted without knowing its kind.
 */
#pragma once

#include <QString>

// The USB caller-ID reader; one per process.
class HardwareCallerIdReader
{
public:
    virtual ~HardwareCallerIdReader() = default;
};

class UsbHardwareCallerIdReader final : public HardwareCallerIdReader
{
public:
    explicit UsbHardwareCallerIdReader(QString channel = QStringLiteral("caller_id_usb"))
        : m_channel(std::move(channel))
    { }
    const QString &channel() const { return m_channel; }

private:
    QString m_channel;
};
