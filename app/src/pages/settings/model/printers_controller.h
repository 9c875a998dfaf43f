#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

// Joins the settings page's "Discover printers" action to the printers tab: the tab binds its
// discovery while it is shown; the page's action runs it and shows `busy`.
class PrintersController : public QObject
{
    Q_OBJECT

public:
    using Refresh = std::function<QCoro::Task<void>()>;

    explicit PrintersController(QObject *parent = nullptr);

    void bindRefresh(Refresh refresh) { m_refresh = std::move(refresh); }
    void unbindRefresh() { m_refresh = {}; }
    bool hasRefresh() const { return bool(m_refresh); }
    bool busy() const { return m_busy; }

    // Runs the bound discovery unless one runs or none is bound; busy meanwhile, also when it
    // fails (its failure passes on).
    QCoro::Task<void> discover();

signals:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    Refresh m_refresh;
    bool m_busy = false;
};
