#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

namespace platform {

// The display side's end of the link to a customer-facing window: every message the till sends
// arrives here as one signal, on the UI thread, after the sending call has returned.
class PresentationChannel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void deliver(const QByteArray &message) { emit messageReceived(message); }

signals:
    void messageReceived(const QByteArray &message);
};

// A second, customer-facing window beside the till's: whether the machine offers a place for it,
// showing and hiding it, and one-way messages to what it shows.
class PresentationDisplay : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A screen besides the till window's exists (or the window was asked for by hand).
    virtual bool isSupported() const = 0;
    // Shows the window where it belongs; nothing while unsupported.
    virtual void show() = 0;
    virtual void hide() = 0;
    // One message for the display side. Delivered by a queued call: the till never waits on the
    // display, and a message sent while the window is hidden is still received.
    virtual void send(const QByteArray &message) = 0;

signals:
    void supportChanged(bool supported);
};

// Records what the till asked of the window; tests set whether a screen is there.
class RecordingPresentationDisplay final : public PresentationDisplay
{
    Q_OBJECT

public:
    explicit RecordingPresentationDisplay(bool supported = true, QObject *parent = nullptr)
        : PresentationDisplay(parent)
        , m_supported(supported)
    { }

    bool isSupported() const override { return m_supported; }
    void show() override
    {
        ++showCalls;
        shown = m_supported;
    }
    void hide() override
    {
        ++hideCalls;
        shown = false;
    }
    void send(const QByteArray &message) override { sent.append(message); }

    void setSupported(bool supported)
    {
        if (supported != m_supported) {
            m_supported = supported;
            emit supportChanged(supported);
        }
    }

    bool shown = false;
    int showCalls = 0;
    int hideCalls = 0;
    QList<QByteArray> sent;

private:
    bool m_supported;
};

} // namespace platform
