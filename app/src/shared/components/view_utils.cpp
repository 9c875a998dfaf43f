#include "shared/components/view_utils.h"

#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"

#include <QLayout>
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

namespace view_rebuild {

void retire(QWidget *widget)
{
    if (widget == nullptr) {
        return;
    }
    widget->hide();
    // Leaving the parent takes it out of the parent's layout too.
    widget->setParent(nullptr);
    widget->deleteLater();
}

void retireItems(QLayout *layout)
{
    if (layout == nullptr) {
        return;
    }
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            retire(w);
        }
        if (QLayout *inner = item->layout()) {
            retireItems(inner);
        }
        delete item;
    }
}

void retireChildren(QWidget *parent, const QWidget *keep)
{
    delete parent->layout();
    for (QWidget *old : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (old != keep && !old->isWindow()) {
            retire(old);
        }
    }
}

} // namespace view_rebuild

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
