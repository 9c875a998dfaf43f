#pragma once

#include <functional>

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

} // namespace platform
