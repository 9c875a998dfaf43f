#pragma once

#include "system_theme.h"

#include <QRect>
#include <QWidget>

#include <chrono>
#include <optional>

// The terminal's main window: fixed title and initial geometry, so an operator (and a second
// launch looking for it) always finds the same window. It stays hidden until the application has
// had its first turn to build into it and then shows maximised.
class HostWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Orvanta POS";
    static constexpr int kX = 10;
    static constexpr int kY = 10;
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    explicit HostWindow(QWidget *parent = nullptr);

    // Creates the native window (still hidden); false when the platform could not make one.
    bool open();
    // Shows the window maximised once the event loop has drawn the application's first frame, and
    // kMaximiseCheck later fills the screen itself when nothing maximised it.
    void showAfterFirstFrame();
    // A session without a window manager (a kiosk session, a bare X server) ignores the request
    // to maximise and leaves the window at its opening size in a corner: when the shown window
    // does not cover its screen's available area, it is given that area.
    void fillScreenUnlessMaximised();
    static constexpr std::chrono::milliseconds kMaximiseCheck { 1000 };
    // Restores a minimised window and brings it to the front (another start asked for it).
    void bringToFront();

    // Follows the desktop's light or dark setting with the title bar, now and on every change.
    void followSystemTheme(SystemTheme *theme);
    // Dark or light title bar as last set; empty while the desktop's setting is unknown.
    std::optional<bool> darkTitleBar() const { return m_darkTitleBar; }

    // The client area in screen coordinates, physical pixels.
    QRect physicalClientArea() const;

signals:
    // Moved or resized: what covers the window may have changed.
    void placementChanged();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applySystemTheme(SystemTheme::Scheme scheme);

    std::optional<bool> m_darkTitleBar;
};
