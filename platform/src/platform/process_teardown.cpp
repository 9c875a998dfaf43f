#include "platform/process_teardown.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <coroutine>
#include <utility>
#include <vector>

namespace platform {
namespace {

const char *const kOwnedWindow = "posOwnedWindow";

struct Releases
{
    std::vector<std::function<void()>> pending;
    bool hooked = false;
};

// Never destroyed: it is read until the last moment of the process.
Releases &releases()
{
    static auto *kept = new Releases;
    return *kept;
}

void hookQuit(Releases &r)
{
    if (r.hooked || QCoreApplication::instance() == nullptr) {
        return;
    }
    r.hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
        QCoreApplication::instance(), [] { releaseProcessState(); });
}

// The pauses under way. Never destroyed: it is read until the last moment of the process.
struct Pauses
{
    bool closing = false;
    quint64 next = 0;
    QHash<quint64, std::coroutine_handle<>> waiting;
    QObject *clock = nullptr; // the context of the pauses' timers: deleted, it ends them
};

Pauses &pauses()
{
    static auto *kept = new Pauses;
    return *kept;
}

class PauseAwaiter
{
public:
    explicit PauseAwaiter(std::chrono::milliseconds duration)
        : m_duration(duration)
    { }
    bool await_ready() const noexcept { return pauses().closing; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        Pauses &p = pauses();
        if (p.clock == nullptr) {
            p.clock = new QObject;
        }
        const quint64 id = ++p.next;
        p.waiting.insert(id, waiting);
        QTimer::singleShot(m_duration, p.clock, [id] {
            if (const std::coroutine_handle<> resumed = pauses().waiting.take(id)) {
                resumed.resume();
            }
        });
    }
    void await_resume() const noexcept { }

private:
    std::chrono::milliseconds m_duration;
};

// The close has begun: every pause ends now, while what the paused steps hold is still there.
void endPauses()
{
    Pauses &p = pauses();
    p.closing = true;
    delete std::exchange(p.clock, nullptr);
    const QHash<quint64, std::coroutine_handle<>> waiting = std::exchange(p.waiting, {});
    for (const std::coroutine_handle<> &paused : waiting) {
        paused.resume();
    }
}

} // namespace

QCoro::Task<void> pause(std::chrono::milliseconds duration)
{
    co_await PauseAwaiter(duration);
}

bool isClosing()
{
    return pauses().closing;
}

void releaseAtQuit(std::function<void()> release)
{
    Releases &r = releases();
    r.pending.push_back(std::move(release));
    hookQuit(r);
}

void releaseProcessState()
{
    endPauses();
    Releases &r = releases();
    while (!r.pending.empty()) {
        std::function<void()> release = std::move(r.pending.back());
        r.pending.pop_back();
        if (release) {
            release();
        }
    }
}

void markWindowOwned(QObject *window)
{
    if (window != nullptr) {
        window->setProperty(kOwnedWindow, true);
    }
}

bool isWindowOwned(const QObject *window)
{
    return window != nullptr && window->property(kOwnedWindow).toBool();
}

void deliverPostedEvents()
{
    constexpr int kPasses = 8; // a resumed step may post the next one
    for (int pass = 0; pass < kPasses; ++pass) {
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace platform
