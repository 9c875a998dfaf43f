/*
 * Keeps one process-wide clipboard pointer and falls back to the desktop's clipboard while it is
 * null. The recording clipboard can park a copy on its released() signal, which release() emits to
 * let the waiting copies go on.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>

namespace platform {

namespace {

Clipboard *&installed()
{
    static Clipboard *clipboard = nullptr;
    return clipboard;
}

} // namespace

Clipboard &Clipboard::instance()
{
    static SystemClipboard system;
    Clipboard *current = installed();
    return current ? *current : system;
}

void Clipboard::install(Clipboard *clipboard)
{
    installed() = clipboard;
}

QCoro::Task<void> SystemClipboard::setText(QString text)
{
    // The clipboard needs a GUI application; the cast gives null for a plain core application or
    // none.
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? QGuiApplication::clipboard()
        : nullptr;
    if (!clipboard) {
        throw ClipboardError("no clipboard in this session");
    }
    clipboard->setText(text);
    co_return;
}

QCoro::Task<void> RecordingClipboard::setText(QString text)
{
    if (hold) {
        ++m_held;
        co_await qCoro(this, &RecordingClipboard::released);
    }
    if (failWith) {
        throw ClipboardError(failWith->toStdString());
    }
    copied.append(text);
}

void RecordingClipboard::release()
{
    // Reset before the signal, so a copy that starts being held during the emit keeps its count.
    m_held = 0;
    emit released();
}

} // namespace platform
