#pragma once

#include "shared/components/order_details/model/order_timing_state.h"
#include "shared/components/order_details/model/table_choice.h"
#include "shared/components/order_details/order_source_dialog.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CustomerService;
class DateTimePicker;
class QWidget;

// The dialogs the order details panel opens from its actions. Each shows itself over the
// context's window and gives its answer; a dialog dismissed by a tap outside gives none.
namespace order_details_flows {

inline const QStringList kQuickNotes { QStringLiteral("No salt"), QStringLiteral("Well done"),
    QStringLiteral("Allergy"), QStringLiteral("Cut in half") };
inline const QString kNoteHint = QStringLiteral("Add a note for the kitchen or the driver");

// The saved note exactly as typed (an empty text too), or nothing when cancelled.
QCoro::Task<std::optional<QString>> editNote(
    QWidget *context, QString title, std::optional<QString> note);

// "Clear this order?": true only for "Clear order".
QCoro::Task<bool> confirmClear(QWidget *context, int itemCount, QString customerName);

struct TableCallbacks
{
    std::function<void(QString)> onAreaChanged;
    std::function<void(std::optional<QString>)> onTableChanged;
};

// The table picker; a pick is turned into the area and table callbacks (none when the current
// table is picked again or the picker is dismissed).
QCoro::Task<void> pickTable(
    QWidget *context, TableContext table, QSet<QString> openTables, TableCallbacks callbacks);

// The "When and how" dialog: closed by its cancel and submit; a submitted choice then goes to
// onSubmit (the one given in the inputs).
QCoro::Task<void> chooseTiming(QWidget *context, OrderSourceDialogInputs inputs,
    std::shared_ptr<CustomerService> customers, std::shared_ptr<DateTimePicker> picker);

} // namespace order_details_flows
