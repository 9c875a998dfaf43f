#pragma once

#include "platform/presentation_display.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

class QScreen;

namespace platform {

// The customer-facing window on a screen of its own: a frameless full-screen top-level window on
// the first screen that is not the till's, followed as screens come and go. With `byHand` (for
// trying it on a one-screen machine) it is an ordinary window of `handSize` instead (smaller when
// the screen is), always wholly on the screen (without a window manager nothing else would move
// it): beside the till's window where there is room, else over the till's lower left corner.
class ScreenPresentationDisplay final : public PresentationDisplay
{
    Q_OBJECT

public:
    // Builds what the window shows; it reads nothing but the channel's messages.
    using ContentFactory = std::function<std::unique_ptr<QWidget>(PresentationChannel &channel)>;

    struct Options
    {
        // The screen the till's window is on; the primary screen when not given.
        std::function<QScreen *()> tillScreen;
        // The till's window; none when not given.
        std::function<QWidget *()> tillWindow;
        bool byHand = false;
        QSize handSize { 1024, 600 };

        // byHand when POS_CUSTOMER_DISPLAY is "window".
        static Options fromEnvironment();
    };

    ScreenPresentationDisplay(ContentFactory content, Options options, QObject *parent = nullptr);
    ~ScreenPresentationDisplay() override;

    bool isSupported() const override;
    void show() override;
    void hide() override;
    void send(const QByteArray &message) override;

    // The window, once shown for the first time.
    QWidget *window() const { return m_window.get(); }
    // The screen the window goes to; none without one.
    QScreen *targetScreen() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void screensChanged();
    void place();
    // By hand on one screen: on the screen, beside the till's window where there is room,
    // following it as it moves or grows.
    void placeBesideTill();

    ContentFactory m_content;
    Options m_options;
    PresentationChannel m_channel;
    std::unique_ptr<QWidget> m_window;
    QPointer<QWidget> m_watchedTill;
    bool m_wanted = false;
    bool m_supported = false;
};

} // namespace platform
