#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>

class QLayout;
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

// A view rebuilt from inside one of its own handlers (a tab that renders the page again, a key that
// rebuilds the payment view) must not free the handler or the widget whose signal is being
// delivered: the running handler's captures and the pressed control live until the tap returns.
namespace view_rebuild {

// Calls a copy of the handler (nothing when it is empty): the call may replace the handler it
// was read from, and the copy keeps its captures alive until it returns.
template<class Handler, class... Args> void callCopy(const Handler &handler, Args &&...args)
{
    const Handler copy = handler;
    if (copy) {
        copy(std::forward<Args>(args)...);
    }
}

// Takes the widget off the screen, out of its layout and out of its parent's children at once
// (lookups find only what replaced it), and frees it once the event loop is back: it may be the
// control whose tap is being delivered, or hold it. Nothing for null.
void retire(QWidget *widget);

// Retires every widget of the layout and its inner layouts, and frees their items: the layout is
// left empty, ready to be filled again.
void retireItems(QLayout *layout);

// Frees the widget's layout and retires its direct child widgets (those in `keep` stay).
void retireChildren(QWidget *parent, const QWidget *keep = nullptr);

} // namespace view_rebuild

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
