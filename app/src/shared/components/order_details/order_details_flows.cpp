/*
 * Runs the dialogs of the order panel as coroutines: a flow puts its content on screen, suspends
 * while it is open, and turns the outcome into a return value or into calls of the caller's
 * callbacks. Three of them give pos_dialog::show a builder whose buttons close the route, and the
 * value passed to close is what the flow wakes up with. The table flow works on plain data
 * instead: a plan becomes picker tiles, and the picked tile becomes a change.
 */
#include "shared/components/order_details/order_details_flows.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_notes_dialog_view.h"
#include "shared/components/order_details/model/order_details_texts.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/pos_touch_picker.h"

#include <QLabel>
#include <QPointer>
#include <QTextDocument>

namespace order_details_flows {

QCoro::Task<std::optional<QString>> editNote(
    QWidget *context, QString title, std::optional<QString> note)
{
    // The text lives only while the dialog is open; the caller stores what is saved.
    auto document = std::make_shared<QTextDocument>();
    document->setPlainText(note.value_or(QString()));
    const std::function<QWidget *(PosDialogRoute *)> build = [&](PosDialogRoute *route) {
        const QPointer<PosDialogRoute> r(route);
        // The view gets only a plain pointer to the document; the save action below holds a share
        // of it, so the text can still be read when that action runs.
        return new PosNotesDialogView(
            title, kNoteHint, document.get(),
            [r] {
                // The route may be gone by the time a button's action runs, in which case the
                // guard is null and there is nothing left to close.
                if (r) {
                    r->close();
                }
            },
            [r, document] {
                if (r) {
                    r->close(QVariant(document->toPlainText()));
                }
            },
            kQuickNotes);
    };
    auto shown = pos_dialog::show(context, build, true);
    const std::optional<QVariant> result = co_await std::move(shown);
    // No value means the note was not saved. A saved empty text does arrive as a value, so the
    // caller can tell an erased note from an untouched one.
    if (!result) {
        co_return std::nullopt;
    }
    co_return result->toString();
}

QCoro::Task<bool> confirmClear(QWidget *context, int itemCount, QString customerName)
{
    const std::function<QWidget *(PosDialogRoute *)> build = [&](PosDialogRoute *route) {
        const QPointer<PosDialogRoute> r(route);
        auto *body = new QLabel(order_details_texts::clearBody(itemCount, customerName));
        body->setObjectName(QStringLiteral("clearOrderBody"));
        body->setWordWrap(true);
        auto *keep = new PosDialogButton(false, QStringLiteral("Keep order"), [r] {
            if (r) {
                // Keeping the order closes with false and a dismissal gives no value; the return
                // below treats both as "do not clear".
                r->close(QVariant(false));
            }
        });
        keep->setObjectName(QStringLiteral("clearOrderKeep"));
        auto *clear = new PosButton(
            QStringLiteral("Clear order"), PosButtonKind::danger, PosButtonSize::lg);
        clear->setObjectName(QStringLiteral("clearOrderConfirm"));
        QObject::connect(clear, &PosPressable::clicked, clear, [r] {
            if (r) {
                r->close(QVariant(true));
            }
        });
        PosDialogShellInputs in;
        in.title = QStringLiteral("Clear this order?");
        in.body = body;
        in.actions = { keep, clear };
        in.width = 420;
        auto *shell = new PosDialogShell(in);
        shell->setObjectName(QStringLiteral("clearOrderDialog"));
        return shell;
    };
    auto shown = pos_dialog::show(context, build, true);
    const std::optional<QVariant> result = co_await std::move(shown);
    co_return result && result->toBool();
}

QCoro::Task<void> pickTable(
    QWidget *context, TableContext table, QSet<QString> openTables, TableCallbacks callbacks)
{
    // The plan decides tabs, tiles and the current selection from the open tables; the rest of
    // this flow only carries them over to the picker's own item type.
    const TablePickerPlan plan = table.pickerPlan(openTables);
    const auto items = [](const QList<TableTile> &tiles) {
        QList<PosTouchPickerItem<TableChoice>> out;
        for (const TableTile &t : tiles) {
            PosTouchPickerItem<TableChoice> item;
            item.value = t.value;
            item.label = t.label;
            item.caption = t.caption;
            item.dashed = t.dashed;
            item.disabled = t.disabled;
            out.push_back(item);
        }
        return out;
    };
    PosTouchPickerOptions<TableChoice> options;
    for (const TableTab &tab : plan.tabs) {
        options.tabs.push_back({ tab.label, items(tab.tiles) });
    }
    options.initialTab = plan.initialTab;
    const std::optional<TableChoice> picked = co_await PosTouchPicker::show<TableChoice>(context,
        QString::fromUtf8(TablePickerPlan::kTitle), items(plan.topLevel), plan.selected,
        TablePickerPlan::kColumns, TablePickerPlan::kTileHeight, options);
    if (!picked) {
        co_return;
    }
    const TableChange change = table.changeFor(*picked);
    // The area is reported before the table, and either can come without the other.
    if (change.area && callbacks.onAreaChanged) {
        callbacks.onAreaChanged(*change.area);
    }
    // The new table may itself be none, so the separate flag, not the table's value, tells whether
    // there is anything to report.
    if (change.tableChanged && callbacks.onTableChanged) {
        callbacks.onTableChanged(change.table);
    }
}

QCoro::Task<void> chooseTiming(QWidget *context, OrderSourceDialogInputs inputs,
    std::shared_ptr<CustomerService> customers, std::shared_ptr<DateTimePicker> picker)
{
    // Carries the choice out of the dialog: the route closes with a plain true, and the result
    // waits here until the coroutine resumes.
    auto submitted = std::make_shared<std::optional<OrderSourceDialogResult>>();
    // Taken out before the builder copies the inputs, because the copy's onSubmit is replaced by
    // one that stores the result and closes the route.
    const std::function<void(OrderSourceDialogResult)> onSubmit = std::move(inputs.onSubmit);
    const std::function<QWidget *(PosDialogRoute *)> build = [&](PosDialogRoute *route) {
        const QPointer<PosDialogRoute> r(route);
        OrderSourceDialogInputs in = inputs;
        in.onCancel = [r] {
            if (r) {
                r->close();
            }
        };
        in.onSubmit = [r, submitted](OrderSourceDialogResult result) {
            *submitted = std::move(result);
            if (r) {
                r->close(QVariant(true));
            }
        };
        return new OrderSourceDialog(std::move(in), customers, picker);
    };
    auto shown = pos_dialog::show(context, build, true);
    const std::optional<QVariant> closed = co_await std::move(shown);
    // The caller hears of the choice only after the wait for the dialog has ended. A cancel closes
    // without a value and so ends here silently.
    if (closed && *submitted && onSubmit) {
        onSubmit(**submitted);
    }
}

} // namespace order_details_flows
