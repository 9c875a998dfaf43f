/*
 * Reduces Qt's application state and the window's focus to one diagnostic state, and gives each
 * state its text.
 */
#include "services/diagnostics/app_lifecycle.h"

QString appLifecycleName(AppLifecycle state)
{
    switch (state) {
    case AppLifecycle::resumed:
        return QStringLiteral("resumed");
    case AppLifecycle::inactive:
        return QStringLiteral("inactive");
    case AppLifecycle::hidden:
        return QStringLiteral("hidden");
    case AppLifecycle::paused:
        return QStringLiteral("paused");
    case AppLifecycle::detached:
        return QStringLiteral("detached");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("resumed");
}

AppLifecycle appLifecycleFrom(Qt::ApplicationState state, bool windowActive)
{
    switch (state) {
    case Qt::ApplicationSuspended:
        return AppLifecycle::paused;
    case Qt::ApplicationHidden:
        return AppLifecycle::hidden;
    case Qt::ApplicationInactive:
        return AppLifecycle::inactive;
    case Qt::ApplicationActive:
        break;
    }
    // Focus counts only for an active application: a hidden one stays hidden even when
    // `windowActive` is true.
    return windowActive ? AppLifecycle::resumed : AppLifecycle::inactive;
}
