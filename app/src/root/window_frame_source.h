#pragma once

#include "services/diagnostics/frame_source.h"

#include <QPointer>
#include <QWidget>

// The main window as the diagnostics watch it. A rendered frame is one repaint pass of the
// window: Qt posts the top-level widget one update request per pass, whichever of its widgets
// changed, and asking the window's surface for an update leads to one as well. The lifecycle
// follows the application's state and whether this window has the focus; it becomes "detached"
// once the window is gone.
class WindowFrameSource final : public FrameSource
{
    Q_OBJECT

public:
    explicit WindowFrameSource(QWidget *window);
    ~WindowFrameSource() override;

    void requestFrame() override;
    AppLifecycle lifecycle() const override { return m_state; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(AppLifecycle state);
    AppLifecycle stateNow() const;

    QPointer<QWidget> m_window;
    bool m_windowActive = false;
    AppLifecycle m_state = AppLifecycle::resumed;
};
