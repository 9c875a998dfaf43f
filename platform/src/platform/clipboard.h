#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace platform {

// The system clipboard could not take the text.
class ClipboardError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The system clipboard, written asynchronously as the platforms do it. The process-wide one is the
// desktop's clipboard unless a test installed another.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Puts the text on the clipboard; throws ClipboardError when it cannot.
    virtual QCoro::Task<void> setText(QString text) = 0;

    static Clipboard &instance();
    static void install(Clipboard *clipboard); // nullptr restores the desktop's clipboard
};

// The desktop session's clipboard (through the GUI application); fails without one.
class SystemClipboard final : public Clipboard
{
public:
    QCoro::Task<void> setText(QString text) override;
};

// Keeps what was copied; can be told to fail, or to hold each copy until released.
class RecordingClipboard final : public QObject, public Clipboard
{
    Q_OBJECT
public:
    QCoro::Task<void> setText(QString text) override;

    // Lets the copies held so far finish (each fails when `failWith` is set by then).
    void release();
    int heldCount() const { return m_held; }

    QStringList copied;
    std::optional<QString> failWith;
    bool hold = false;

signals:
    void released();

private:
    int m_held = 0;
};

} // namespace platform
