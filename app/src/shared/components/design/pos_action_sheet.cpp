/*
 * Turns a list of items into a modal bottom sheet. show() hands pos_dialog::show() a builder that
 * calls build() with the route; build() sizes the route, wraps the items with actionsFor() and
 * creates the grid or list view. Taps come back through the wrapped callbacks, which share one
 * flag per sheet.
 */
#include "shared/components/design/pos_action_sheet.h"

#include "shared/components/design/pos_sheet.h"
#include "shared/components/pos_dialog.h"

#include <QPointer>

#include <memory>

QList<PosSheetAction> PosActionSheet::actionsFor(
    PosDialogRoute *route, const QList<PosActionSheetItem> &items)
{
    QList<PosSheetAction> actions;
    actions.reserve(items.size());
    // One sheet runs at most one action, however quickly taps follow each other.
    const auto used = std::make_shared<bool>(false);
    for (const PosActionSheetItem &item : items) {
        // Guarded because the callback may outlive the route: the pointer then reads null, the
        // close is skipped and the action still runs.
        const QPointer<PosDialogRoute> sheet(route);
        std::function<void()> run = item.onTap;
        actions.push_back({ item.label, item.icon,
            [sheet, run, used] {
                // The flag belongs to the whole list, so a second tap is dropped even when it
                // lands on a different item.
                if (*used) {
                    return;
                }
                *used = true;
                if (!sheet.isNull()) {
                    sheet->close();
                }
                if (run) {
                    run();
                }
            },
            item.destructive, item.subtitle, item.detail });
    }
    return actions;
}

QWidget *PosActionSheet::build(PosDialogRoute *route, const QList<PosActionSheetItem> &items,
    const QString &title, const PosActionSheetOptions &options)
{
    route->setBottomSheet(kMaxWidth, kMaxHeightShare);
    const QPointer<PosDialogRoute> sheet(route);
    const auto close = [sheet] {
        if (!sheet.isNull()) {
            sheet->close();
        }
    };
    const QList<PosSheetAction> actions = actionsFor(route, items);
    // The casts give both branches one type, which the conditional operator needs.
    QWidget *view = options.grid
        ? static_cast<QWidget *>(new PosActionGridSheetView(title, actions, close))
        : static_cast<QWidget *>(new PosActionSheetView(title, options.subtitle, actions, close));
    view->setObjectName(QStringLiteral("posActionSheet"));
    return view;
}

// The list, title and options are taken by value so that the coroutine keeps its own copies while
// suspended.
QCoro::Task<void> PosActionSheet::show(
    QWidget *context, QList<PosActionSheetItem> items, QString title, PosActionSheetOptions options)
{
    // Named before the await: a lambda written inside a co_await operand is destroyed twice by
    // g++ 12.
    const std::function<QWidget *(PosDialogRoute *)> builder
        = [items, title, options](
              PosDialogRoute *route) { return build(route, items, title, options); };
    auto shown = pos_dialog::show(context, builder, true);
    co_await std::move(shown);
}
