#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// "Finish this card payment": shown in place of the payment view while a card payment on the
// till's own reader may have been charged but is not recorded. It offers only to check the same
// payment again or to close with a manager's PIN.
namespace pos_card_pending_view {

QString message(const QString &statusText);

QWidget *build(const QString &statusText, std::function<void()> onClose,
    std::function<void()> onCheck, QWidget *parent);

// A dialog with the title, the text and one "OK" button; returns once it has closed.
QCoro::Task<void> notice(QWidget *context, QString title, QString text);

} // namespace pos_card_pending_view
