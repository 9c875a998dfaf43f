#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <utility>
#include <vector>

// The busy gate between remote settings and the running program. A settings apply holds the gate
// while it changes the terminal's settings; screens and the HTTP transport register busy checks
// so that an apply never lands under an open cart, dialog or request in flight, and work that
// must not see the settings change under it runs as a gate operation.
class TerminalSettingsSafety : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool applying READ applying NOTIFY applyingChanged)

public:
    using BusyCheck = std::function<bool()>;

    explicit TerminalSettingsSafety(QObject *parent = nullptr);

    // Stores or replaces the busy check of the owner (one per owner, replaced in place so that
    // the registration order stays). ("register" is a keyword.)
    void registerCheck(const void *owner, BusyCheck check);
    // Removes the owner's check; nothing happens when it has none.
    void unregister(const void *owner);

    // No apply holds the gate, no operation runs and no registered check reports busy. The
    // checks are asked in registration order and only while no apply or operation is under way;
    // the first busy one ends the asking.
    bool isSafe() const;

    // True while a settings apply holds the gate.
    bool applying() const { return m_applying; }
    // Operation bodies running now.
    int runningOperations() const { return m_running; }

    // Takes the gate for an apply when it is safe; false (and nothing taken) otherwise. Testing
    // and taking happen without a suspension in between.
    bool acquire();
    // Releases the gate; waiting requests and operations go on. Without a prior acquire it
    // changes nothing.
    void release();

    // Completes once no apply holds the gate, waiting again for an apply that began meanwhile.
    // Returns at once when idle; never fails.
    QCoro::Task<void> waitUntilAvailable();

    // Runs the body once no apply holds the gate, counted as a running operation so that no
    // apply can start while it runs. The body's failure reaches the caller as it was. Name the
    // body in a local before awaiting the operation.
    template<class Body> auto operation(Body body) -> decltype(body())
    {
        co_await waitUntilAvailable();
        // No suspension between the last look at the gate and the count.
        ++m_running;
        // The gate may go (its owner dropped) while the body is suspended: then there is
        // nothing left to uncount.
        struct Uncount
        {
            QPointer<TerminalSettingsSafety> gate;
            ~Uncount()
            {
                if (gate) {
                    --gate->m_running;
                }
            }
        } uncount { this };
        co_return co_await body();
    }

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

    std::vector<std::pair<const void *, BusyCheck>> m_checks;
    bool m_applying = false;
    int m_running = 0;
    std::vector<std::coroutine_handle<>> m_waiters;
};
