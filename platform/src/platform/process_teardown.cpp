#include "platform/process_teardown.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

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

} // namespace

void releaseAtQuit(std::function<void()> release)
{
    Releases &r = releases();
    r.pending.push_back(std::move(release));
    hookQuit(r);
}

void releaseProcessState()
{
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
