/*
 * Turns what happens to one window into the two signals of a frame source. An event filter on the
 * window reports update requests as frames and keeps the focus flag; that flag and the
 * application's state together give the lifecycle. Each lifecycle change after construction goes
 * through follow(), which emits only when the state differs from the last one.
 */
#include "root/window_frame_source.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

WindowFrameSource::WindowFrameSource(QWidget *window)
    : m_window(window)
    , m_windowActive(window && window->isActiveWindow())
{
    if (window) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] { follow(AppLifecycle::detached); });
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            app, &QGuiApplication::applicationStateChanged, this, [this] { follow(stateNow()); });
    }
    // Assigned directly instead of through follow(), so construction sets the starting state
    // without emitting a signal.
    m_state = stateNow();
}

WindowFrameSource::~WindowFrameSource()
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
}

void WindowFrameSource::requestFrame()
{
    if (!m_window) {
        return;
    }
    // A widget has no window handle until its native window exists; until then the repaint is
    // asked of the widget itself.
    if (QWindow *surface = m_window->windowHandle()) {
        surface->requestUpdate();
    } else {
        m_window->update();
    }
}

bool WindowFrameSource::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            Q_EMIT framesRendered(1);
            break;
        case QEvent::WindowActivate:
            // The flag must change before stateNow() runs, because stateNow() reads it.
            m_windowActive = true;
            follow(stateNow());
            break;
        case QEvent::WindowDeactivate:
            m_windowActive = false;
            follow(stateNow());
            break;
        default:
            break;
        }
    }
    return FrameSource::eventFilter(watched, event);
}

AppLifecycle WindowFrameSource::stateNow() const
{
    if (!m_window) {
        return AppLifecycle::detached;
    }
    return appLifecycleFrom(QGuiApplication::applicationState(), m_windowActive);
}

void WindowFrameSource::follow(AppLifecycle state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    Q_EMIT lifecycleChanged(state);
}
