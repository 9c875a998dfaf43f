/*
 * Runs the keypad dialogs that start and end a driver's shift. A static show() builds the dialog
 * with a submit and a cancel callback and awaits the answer. Each key changes the amount, held in
 * minor units, and calls rebuild(), which takes the current model, renews its texts and callbacks,
 * lets the subclass's finish() add what depends on the amount, and hands the model back to the
 * view.
 */
#include "pages/order_hub/drivers/driver_shift_dialogs.h"

#include "pages/order_hub/drivers/driver_dialog_route.h"
#include "shared/utils/amount_input/amount_input.h"
#include "theme/pos_colors.h"

#include <QPointer>

namespace {

PosOpeningFloatModel driverFixedTexts(QString title, QString subtitle, QString amountLabel)
{
    PosOpeningFloatModel m;
    m.title = std::move(title);
    m.subtitle = std::move(subtitle);
    m.amountLabel = std::move(amountLabel);
    return m;
}

} // namespace

// Does not draw: rebuild() calls the pure virtual finish(), which cannot be reached from a base
// constructor. Each subclass calls rebuild() at the end of its own constructor.
DriverAmountDialog::DriverAmountDialog(PosOpeningFloatModel fixed, MinorUnits amount,
    QString symbol, std::function<void(MinorUnits)> onSubmit, std::function<void()> onCancel,
    QWidget *parent)
    : PosOpeningFloatView(std::move(fixed), parent)
    , m_symbol(std::move(symbol))
    , m_amount(amount)
    , m_onSubmit(std::move(onSubmit))
    , m_onCancel(std::move(onCancel))
{ }

void DriverAmountDialog::rebuild()
{
    // The callbacks are stored in the model and may outlive the dialog, so they hold a guarded
    // pointer and do nothing once it is gone.
    const QPointer<DriverAmountDialog> self(this);
    PosOpeningFloatModel m = model();
    m.layout = PosLayout::of(this);
    // Only the size of the amount is shown: -250 is formatted as 250. m_amount keeps its sign, and
    // that signed value is what confirming submits.
    m.amountText = money::format(m_symbol, m_amount < 0 ? -m_amount : m_amount);
    m.canConfirm = true;
    m.busy = false;
    m.onDigit = [self](QString key) {
        if (self) {
            self->m_amount = amount_input::appendAmountDigit(self->m_amount, key);
            self->rebuild();
        }
    };
    m.onBackspace = [self] {
        if (self) {
            self->m_amount = amount_input::removeAmountDigit(self->m_amount);
            self->rebuild();
        }
    };
    m.onCancel = [self] {
        if (self && self->m_onCancel) {
            self->m_onCancel();
        }
    };
    m.onConfirm = [self] {
        if (self && self->m_onSubmit) {
            self->m_onSubmit(self->m_amount);
        }
    };
    // Must follow amountText, which the confirm labels are built from, and come before the model
    // is moved into the view.
    finish(m);
    setModel(std::move(m));
}

StartShiftDialog::StartShiftDialog(QString symbol, std::function<void(MinorUnits)> onSubmit,
    std::function<void()> onCancel, QWidget *parent)
    : DriverAmountDialog(driverFixedTexts(QStringLiteral("Start driver shift"),
                             QStringLiteral("Enter the float the driver is taking out"),
                             QStringLiteral("Driver float")),
        0, std::move(symbol), std::move(onSubmit), std::move(onCancel), parent)
{
    setObjectName(QStringLiteral("startShiftDialog"));
    rebuild();
}

void StartShiftDialog::finish(PosOpeningFloatModel &model) const
{
    model.confirmLabel = QStringLiteral("Start shift \u00b7 ") + model.amountText;
}

QCoro::Task<std::optional<MinorUnits>> StartShiftDialog::show(QWidget *context, QString symbol)
{
    // Spelled out as std::function because showForAnswer deduces its value type from it; a bare
    // lambda would not allow that.
    std::function<QWidget *(std::function<void(MinorUnits)>, std::function<void()>)> make
        = [symbol](std::function<void(MinorUnits)> submit, std::function<void()> cancel) {
              return new StartShiftDialog(symbol, std::move(submit), std::move(cancel));
          };
    QCoro::Task<std::optional<MinorUnits>> shown
        = driver_dialogs::showForAnswer(context, std::move(make));
    co_return co_await std::move(shown);
}

namespace driver_list_end_shift_dialog {

EndShiftDialog::EndShiftDialog(MinorUnits expected, QString symbol,
    std::function<void(MinorUnits)> onSubmit, std::function<void()> onCancel, QWidget *parent)
    : DriverAmountDialog(
        [&] {
            // Runs before the base is constructed, which works because rows() is static and reads
            // only its arguments. The symbol is copied, not moved, beside this call: arguments
            // have no fixed order of evaluation, so a move could empty it before it is read here.
            PosOpeningFloatModel m = driverFixedTexts(QStringLiteral("End driver shift"),
                QStringLiteral("Count the driver's cash, including the float"),
                QStringLiteral("Cash handed in"));
            m.extraRows = rows(expected, expected, symbol);
            return m;
        }(),
        expected, symbol, std::move(onSubmit), std::move(onCancel), parent)
    , m_expected(expected)
{
    setObjectName(QStringLiteral("endShiftDialog"));
    // m_expected is set by now, and finish() needs it for the variance.
    rebuild();
}

QList<PosAmountExtraRow> EndShiftDialog::rows(
    MinorUnits amount, MinorUnits expected, const QString &symbol)
{
    // Negative means short: 11500 counted against 12000 expected gives -500, shown as a minus sign
    // and the formatted 500 in the danger colour. The sign is written separately, so money::format
    // gets a positive number.
    const MinorUnits difference = amount - expected;
    PosAmountExtraRow variance { QStringLiteral("Variance"), {}, std::nullopt };
    if (difference == 0) {
        variance.value = symbol + QStringLiteral("0.00");
    } else if (difference < 0) {
        variance.value = QStringLiteral("\u2212") + money::format(symbol, -difference);
        variance.colour = PosColors::danger;
    } else {
        variance.value = QStringLiteral("+") + money::format(symbol, difference);
        variance.colour = PosColors::primary;
    }
    return { PosAmountExtraRow { QStringLiteral("Expected"),
                 money::format(symbol, expected < 0 ? -expected : expected), std::nullopt },
        variance };
}

void EndShiftDialog::finish(PosOpeningFloatModel &model) const
{
    model.confirmLabel = QStringLiteral("End shift \u00b7 ") + model.amountText;
    // Replaces the rows given at construction, so the variance follows each key press.
    model.extraRows = rows(m_amount, m_expected, m_symbol);
}

QCoro::Task<std::optional<MinorUnits>> EndShiftDialog::show(
    MinorUnits expected, QWidget *context, QString symbol)
{
    std::function<QWidget *(std::function<void(MinorUnits)>, std::function<void()>)> make
        = [expected, symbol](std::function<void(MinorUnits)> submit, std::function<void()> cancel) {
              return new EndShiftDialog(expected, symbol, std::move(submit), std::move(cancel));
          };
    QCoro::Task<std::optional<MinorUnits>> shown
        = driver_dialogs::showForAnswer(context, std::move(make));
    co_return co_await std::move(shown);
}

} // namespace driver_list_end_shift_dialog
