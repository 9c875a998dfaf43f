#pragma once

#include "shared/pos_action_sheet_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class PosDialogRoute;
class QWidget;
struct PosSheetAction;

struct PosActionSheetOptions
{
    bool grid = false;
    QString subtitle; // shown by the list form only
};

// The modal bottom sheet through which panels offer further choices. A tap on an action closes
// the sheet and then runs the action once, in the same tap, without waiting for it; the close
// button, a tap outside or a dismissal close it and run nothing.
struct PosActionSheet
{
    static constexpr qreal kMaxWidth = 560;
    static constexpr qreal kMaxHeightShare = 0.85;

    // Completes when the sheet has closed (after a tapped action has started).
    static QCoro::Task<void> show(QWidget *context, QList<PosActionSheetItem> items, QString title,
        PosActionSheetOptions options = {});

    // The kit actions for the items, in their order; each tap closes `route` and then runs the
    // item's action.
    static QList<PosSheetAction> actionsFor(
        PosDialogRoute *route, const QList<PosActionSheetItem> &items);
    // The sheet's view inside `route`: the grid or the list form with a close action.
    static QWidget *build(PosDialogRoute *route, const QList<PosActionSheetItem> &items,
        const QString &title, const PosActionSheetOptions &options);
};
