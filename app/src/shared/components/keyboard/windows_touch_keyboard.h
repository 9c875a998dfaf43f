#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>

class MethodMessenger;
class QTimer;
class QVariant;
class QWidget;
struct MethodReply;

// The application's side of the on-screen keyboard. The host reports on the touch-keyboard
// channel how many physical pixels of the window the keyboard covers ("inset"); this keeps that
// height as `overlap`, scrolls the focused text field into view while the keyboard covers part
// of the window, and asks the host to "hide" the keyboard once focus has stayed away from
// editable text for a moment. Where no host sends on the channel nothing ever arrives and the
// overlap stays 0.
class WindowsTouchKeyboard : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // How long focus must stay away from text before the keyboard is hidden: moving from one
        // field to the next passes through other widgets without the keyboard flickering.
        std::chrono::milliseconds hideDelay { 300 };
        std::chrono::milliseconds revealDuration { 200 };
    };

    // `messenger` may be null: then nothing arrives and "hide" goes nowhere.
    WindowsTouchKeyboard(MethodMessenger *messenger, Options options, QObject *parent = nullptr);
    ~WindowsTouchKeyboard() override;

    // The process-wide keyboard on the host's messenger; the root view installs it.
    static WindowsTouchKeyboard &shared();

    // Answers the channel and follows the focus from now on; a second call does nothing.
    void install();
    bool installed() const { return m_installed; }

    // The covered height in physical pixels as the host reports it; never negative.
    double overlap() const { return m_overlap; }
    bool hidePending() const;

    // True while the focus lies in a text field that takes typing.
    static bool editingText();

signals:
    void overlapChanged(double overlap);

private:
    MethodReply onNativeCall(const QString &method, const QVariant &argument);
    void checkTextEntry();
    void revealFocusedField();
    void sendHide();

    MethodMessenger *m_messenger;
    Options m_options;
    bool m_installed = false;
    double m_overlap = 0.0;
    QTimer *m_hideTimer = nullptr;
};
