#pragma once

#include <QRect>

#include <functional>
#include <memory>

class InputPane;
class MethodMessenger;

// Tells the application how much of the window's client area the on-screen keyboard covers
// ("inset", physical pixels) and hides the keyboard when the application asks ("hide"), over
// the touch-keyboard channel. Without a pane no inset is ever sent and "hide" does nothing.
class TouchKeyboardBridge
{
public:
    // The window's client area in screen coordinates, physical pixels; empty when unknown.
    using ClientArea = std::function<QRect()>;

    TouchKeyboardBridge(
        MethodMessenger *messenger, ClientArea clientArea, std::unique_ptr<InputPane> pane);
    ~TouchKeyboardBridge();
    TouchKeyboardBridge(const TouchKeyboardBridge &) = delete;
    TouchKeyboardBridge &operator=(const TouchKeyboardBridge &) = delete;

    // The pane showed or moved (a non-empty rectangle) or hid (empty).
    void onPaneChanged(const QRect &pane);
    // Sends the covered height when it differs from the last one sent.
    void sendInset();
    // The window moved or resized: the covered height may have changed.
    void resendIfShown();
    void hidePane();

    double lastInsetSent() const { return m_lastInset; }

    // How many pixels of `client` the keyboard at `pane` covers: from the pane's top (or the
    // client's, when the pane reaches above it) to the client's bottom, when the two overlap
    // horizontally and the pane starts above the client's bottom; otherwise 0.
    static double coveredHeight(const QRect &client, const QRect &pane);

private:
    MethodMessenger *m_messenger;
    ClientArea m_clientArea;
    std::unique_ptr<InputPane> m_pane;
    bool m_shown = false;
    QRect m_lastPane;
    double m_lastInset = 0.0;
};
