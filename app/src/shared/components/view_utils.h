#pragma once

#include <QObject>
#include <QPointer>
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

// The navigator of the root view, for toasts and dialogs raised outside any screen. Created at
// its first use; the root view puts its navigator in it.
struct NavigatorKey
{
    QPointer<QObject> currentNavigator;
};
NavigatorKey &navigatorKey();

// Shows the message as an information toast over the root screen that the navigator key holds
// (navigatorKey). Throws std::runtime_error when no root screen is there; callers that
// may run without one catch it.
void showSnackBar(const QString &message);

} // namespace utils
