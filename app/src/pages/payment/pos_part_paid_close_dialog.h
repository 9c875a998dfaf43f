#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The question asked when the payment screen is closed after part of a split was taken on the
// card reader: "Send unpaid" answers true, "Take the rest" false; a tap outside answers nothing.
namespace pos_part_paid_close_dialog {

QString message(const QString &paidText, const QString &owedText);
QCoro::Task<std::optional<bool>> show(QWidget *context, QString paidText, QString owedText);

} // namespace pos_part_paid_close_dialog
