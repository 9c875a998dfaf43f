#pragma once

#include <QString>
#include <qnamespace.h>

// The application's lifecycle as the diagnostics name it. "inactive" is the staff window without
// focus while the program still runs in front; "detached" is the state once the main window is
// gone.
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

// "resumed", "inactive", "hidden", "paused" or "detached".
QString appLifecycleName(AppLifecycle state);

// The state the program is in from the application's state and whether the staff window has the
// focus: a suspended program is "paused", a hidden one "hidden"; otherwise it is "resumed" while
// the staff window is active and "inactive" while it is not.
AppLifecycle appLifecycleFrom(Qt::ApplicationState state, bool windowActive);
