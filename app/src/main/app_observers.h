#pragma once

#include "main/app_events.h"

#include <functional>

class ServiceContainer;

// Reports system memory pressure: a console line every time, and the first time in a session a
// message to the crash-report service.
class MemoryPressureObserver : public AppEventObserver
{
public:
    // Receives the first-signal report (the crash-report client's message capture).
    using Report = std::function<void(const QString &message)>;

    explicit MemoryPressureObserver(Report report = {}, bool reported = false)
        : m_report(std::move(report))
        , m_reported(reported)
    { }

    void onMemoryPressure() override;
    bool reported() const { return m_reported; }

private:
    Report m_report;
    bool m_reported;
};

// Takes the customer display service when the program returns to the foreground.
class CustomerDisplayLifecycleObserver : public AppEventObserver
{
public:
    explicit CustomerDisplayLifecycleObserver(ServiceContainer &container)
        : m_container(container)
    { }
    void onLifecycleChanged(Qt::ApplicationState state) override;

private:
    ServiceContainer &m_container;
};
