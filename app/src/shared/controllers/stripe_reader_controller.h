#pragma once

#include <QObject>

// The on-device card reader's state: not connected, no reader.
class StripeReaderController : public QObject
{
    Q_OBJECT

public:
    StripeReaderController() = default;
    // The on-device route is not available here: the reader stays not connected.
    void onInit() { m_connected = false; }
    bool connected() const { return m_connected; }

private:
    bool m_connected = false;
};
