#include "shared/components/view_utils.h"

#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"

#include <QWidget>

#include <stdexcept>

void SafeNavigatorPop::safePop(const QWidget *context)
{
    if (context == nullptr) {
        return;
    }
    const QWidget *window = context->window();
    if (window == nullptr) {
        return;
    }
    // Routes are children of the window; the one shown last is raised to the end of the list.
    // A closing route is hidden at once and deleted later, so it no longer counts.
    const QObjectList &children = window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *route = qobject_cast<PosDialogRoute *>(*it);
        if (route != nullptr && !route->isHidden()) {
            route->close();
            return;
        }
    }
}

namespace utils {

NavigatorKey &navigatorKey()
{
    static NavigatorKey key;
    return key;
}

void showSnackBar(const QString &message)
{
    const auto *screen = qobject_cast<QWidget *>(navigatorKey().currentNavigator.data());
    if (screen == nullptr) {
        throw std::runtime_error("No screen is shown to put the message on.");
    }
    PosToast::show(screen, message, PosToastKind::info);
}

} // namespace utils
