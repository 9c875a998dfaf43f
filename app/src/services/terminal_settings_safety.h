#pragma once

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <functional>
#include <map>
#include <vector>

// The busy gate between remote settings and the running program. A settings apply holds the gate
// while it changes the terminal's settings; screens and the HTTP transport register busy checks
// so that an apply never lands under an open cart, dialog or request in flight.
class TerminalSettingsSafety : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool applying READ applying NOTIFY applyingChanged)

public:
    using BusyCheck = std::function<bool()>;

    explicit TerminalSettingsSafety(QObject *parent = nullptr);

    // Stores or replaces the busy check of the owner (one per owner). ("register" is a keyword.)
    void registerCheck(const void *owner, BusyCheck check);
    // Removes the owner's check; nothing happens when it has none.
    void unregister(const void *owner);

    // No apply holds the gate and no registered check reports busy.
    bool isSafe() const;

    // True while a settings apply holds the gate.
    bool applying() const { return m_applying; }

    // Takes the gate for an apply when it is safe; false (and nothing taken) otherwise.
    bool tryBeginApply();
    // Releases the gate taken by tryBeginApply; waiting requests go on.
    void endApply();

    // Completes once no apply holds the gate, waiting again for an apply that began meanwhile.
    // Returns at once when idle; never fails.
    QCoro::Task<void> waitUntilAvailable();

Q_SIGNALS:
    void applyingChanged(bool applying);

private:
    // Suspends the waiting coroutine until the gate is released. (A signal awaiter does not do:
    // it resumes through queued calls that may outlive it when the gate is taken again at once.)
    struct ReleaseAwaiter
    {
        TerminalSettingsSafety *gate;
        bool await_ready() const noexcept { return !gate->m_applying; }
        void await_suspend(std::coroutine_handle<> h) { gate->m_waiters.push_back(h); }
        void await_resume() const noexcept { }
    };
    void resumeWaiters();

    std::map<const void *, BusyCheck> m_checks;
    bool m_applying = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};
