#pragma once

#include <QString>

class QWidget;

// Closing the top dialog or sheet without knowing whether it is still there.
class SafeNavigatorPop
{
public:
    // Closes the topmost open dialog or sheet over the context's window, without a value. Does
    // nothing when the context is gone (null: keep a QPointer where the widget may have been
    // deleted), has no window, or no dialog or sheet is open there. The screens themselves are
    // never closed by it.
    static void safePop(const QWidget *context);
};

namespace utils {

// Shows the message as an information toast over the root screen that the navigator key holds
// (app_main::navigatorKey). Throws std::runtime_error when no root screen is there; callers that
// may run without one catch it.
void showSnackBar(const QString &message);

} // namespace utils
