/*
 * Passes application state changes and memory-pressure signals on to the registered observers,
 * whose ownership it shares until they are removed.
 */
#include "main/app_events.h"

#include <QGuiApplication>

#include <algorithm>

AppEvents &AppEvents::instance()
{
    static AppEvents *events = new AppEvents();
    return *events;
}

AppEvents::AppEvents()
{
    // Connected once, at the first call of instance(), so the GUI application must exist by then;
    // otherwise state changes arrive only through direct calls of notifyLifecycle.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppEvents::notifyLifecycle);
    }
}

void AppEvents::addObserver(std::shared_ptr<AppEventObserver> observer)
{
    if (observer) {
        m_observers.push_back(std::move(observer));
    }
}

void AppEvents::removeObserver(const AppEventObserver *observer)
{
    std::erase_if(m_observers, [observer](const auto &o) { return o.get() == observer; });
}

void AppEvents::notifyLifecycle(Qt::ApplicationState state)
{
    // Looping over a copy lets an observer add or remove observers during the call; one removed
    // midway still gets this event.
    const auto observers = m_observers;
    for (const auto &o : observers) {
        o->onLifecycleChanged(state);
    }
}

void AppEvents::notifyMemoryPressure()
{
    const auto observers = m_observers;
    for (const auto &o : observers) {
        o->onMemoryPressure();
    }
}
