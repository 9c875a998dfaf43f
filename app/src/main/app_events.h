#pragma once

#include <QObject>

#include <memory>
#include <vector>

// An observer of the application's events: lifecycle changes and system memory pressure.
class AppEventObserver
{
public:
    virtual ~AppEventObserver() = default;
    virtual void onLifecycleChanged(Qt::ApplicationState state) { Q_UNUSED(state); }
    virtual void onMemoryPressure() { }
};

// Delivers the application's events to observers in the order they were added. Lifecycle changes
// come from the GUI application; this platform signals no memory pressure by itself.
class AppEvents : public QObject
{
    Q_OBJECT

public:
    static AppEvents &instance();

    void addObserver(std::shared_ptr<AppEventObserver> observer);
    void removeObserver(const AppEventObserver *observer);
    std::size_t observerCount() const { return m_observers.size(); }

    void notifyLifecycle(Qt::ApplicationState state);
    void notifyMemoryPressure();

private:
    AppEvents();
    std::vector<std::shared_ptr<AppEventObserver>> m_observers;
};
