#pragma once

#include "shared/components/design/shifts/pos_amount_entry.h"
#include "utils/money.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class PosDialogRoute;
class QWidget;

// A driver-shift amount typed on the keypad in minor units; confirming hands it back.
class DriverAmountDialog : public PosOpeningFloatView
{
    Q_OBJECT
public:
    DriverAmountDialog(PosOpeningFloatModel fixed, MinorUnits amount, QString symbol,
        std::function<void(MinorUnits)> onSubmit, std::function<void()> onCancel,
        QWidget *parent = nullptr);

    MinorUnits amount() const { return m_amount; }

protected:
    // The texts that follow the amount: the confirm label and any rows.
    virtual void finish(PosOpeningFloatModel &model) const = 0;
    void rebuild();

    QString m_symbol;
    MinorUnits m_amount;

private:
    std::function<void(MinorUnits)> m_onSubmit;
    std::function<void()> m_onCancel;
};

// Asks for the float a driver takes out when a shift starts. Hands the amount back; the hub
// sends it.
class StartShiftDialog : public DriverAmountDialog
{
    Q_OBJECT
public:
    StartShiftDialog(QString symbol, std::function<void(MinorUnits)> onSubmit,
        std::function<void()> onCancel, QWidget *parent = nullptr);

    // The float in minor units; none when closed any other way than by confirming.
    static QCoro::Task<std::optional<MinorUnits>> show(QWidget *context, QString symbol);

protected:
    void finish(PosOpeningFloatModel &model) const override;
};

namespace driver_list_end_shift_dialog {

// Asks for the cash a driver hands in at the end of a shift, against the amount expected.
class EndShiftDialog : public DriverAmountDialog
{
    Q_OBJECT
public:
    EndShiftDialog(MinorUnits expected, QString symbol, std::function<void(MinorUnits)> onSubmit,
        std::function<void()> onCancel, QWidget *parent = nullptr);

    // "Expected" and "Variance" ("−" in red when short, "+" in green when over).
    static QList<PosAmountExtraRow> rows(
        MinorUnits amount, MinorUnits expected, const QString &symbol);
    static QCoro::Task<std::optional<MinorUnits>> show(
        MinorUnits expected, QWidget *context, QString symbol);

protected:
    void finish(PosOpeningFloatModel &model) const override;

private:
    MinorUnits m_expected;
};

} // namespace driver_list_end_shift_dialog
