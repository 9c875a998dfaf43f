#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>

class QObject;

namespace platform {

// Process-wide objects that hold Qt resources (objects, timers, sockets, threads, sounds,
// database connections) must be gone before the application object is. A static of the
// application's library would otherwise end after `main` returns, when Qt's own process state is
// already torn down, and crash the close. Each such static registers its release here when it is
// first made; the releases run once, newest first, when the application's event loop ends
// (`aboutToQuit`), or when `releaseProcessState` is called.
void releaseAtQuit(std::function<void()> release);

// Runs the registered releases, newest first, and forgets them. A release that registers another
// has that one run in the same call. Safe to call more than once.
void releaseProcessState();

// A pause in work that goes on by itself (a retry's wait, a turn of the event loop): it ends after
// `duration`, or at once when the close begins, and does not wait at all once it has. A timer's
// wait would outlast the close, as no event loop runs after it: the paused step, and everything it
// holds, would stay suspended past the end of the process.
QCoro::Task<void> pause(std::chrono::milliseconds duration);

// Whether the close has begun: work that goes on by itself stops instead of starting a new step.
bool isClosing();

// Delivers the events already posted, and those they post in turn, a bounded number of passes.
// Work that a release woke (a request aborted, a wait cut short) resumes through posted events,
// and no event loop runs after the close: delivered while what that work holds is still there,
// it runs to its end instead of staying suspended, and unfreed, past the close.
void deliverPostedEvents();

// A top-level window that an object of the application holds and deletes itself (the customer
// display's window). The close releases the parentless windows nobody holds; a window marked here
// is left to its owner, which ends it with the rest of the process state.
void markWindowOwned(QObject *window);
bool isWindowOwned(const QObject *window);

} // namespace platform
