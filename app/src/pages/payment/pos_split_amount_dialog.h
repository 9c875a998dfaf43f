#pragma once

#include "utils/money.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

// The amount of one leg as it is typed: from the right, as on a till, in whole minor units.
class PosSplitAmountDialogState : public QObject
{
    Q_OBJECT
public:
    explicit PosSplitAmountDialogState(MinorUnits start, QObject *parent = nullptr);

    MinorUnits cents() const { return m_cents; }
    // A digit key ("0" to "9") or "00", within the keypads' usual limit.
    void append(const QString &key);
    // Drops the last digit.
    void backspace();

Q_SIGNALS:
    void changed();

private:
    MinorUnits m_cents;
};

// The small keypad dialog that changes the amount of a leg not paid yet.
namespace PosSplitAmountDialog {

// The amount saved (the starting one when nothing was typed, zero included), or none for
// Cancel, the close button or a tap outside.
QCoro::Task<std::optional<MinorUnits>> show(
    QWidget *context, QString symbol, MinorUnits start, QString subtitle);

} // namespace PosSplitAmountDialog
