#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The till's own card reader as the screens see it: connected or not, a software update being
// installed and how far it is, and the connected reader's type.
class StripeReaderController : public QObject
{
    Q_OBJECT

public:
    StripeReaderController() = default;
    // Without a reader client set up the reader counts as not connected.
    void onInit() { setConnected(false); }
    bool connected() const { return m_connected; }
    void setConnected(bool connected)
    {
        if (m_connected != connected) {
            m_connected = connected;
            Q_EMIT changed();
        }
    }
    bool updating() const { return m_updating; }
    // 0.0 to 1.0.
    double updateProgress() const { return m_updateProgress; }
    void setUpdate(bool updating, double progress)
    {
        m_updating = updating;
        m_updateProgress = progress;
        Q_EMIT changed();
    }
    const std::optional<QString> &deviceType() const { return m_deviceType; }
    void markConnected(std::optional<QString> deviceType)
    {
        m_deviceType = std::move(deviceType);
        m_connected = true;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    bool m_connected = false;
    bool m_updating = false;
    double m_updateProgress = 0.0;
    std::optional<QString> m_deviceType;
};
