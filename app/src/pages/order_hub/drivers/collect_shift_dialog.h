#pragma once

#include "pages/order_hub/drivers/driver_dialog_route.h"
#include "pages/order_hub/model/driver_models.h"
#include "server/dto/driver_shift.h"
#include "server/dto/payment.h"
#include "theme/pos_layout.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DriversService;
class OrderService;
class PosButton;
class PosKeypad;

struct PosCollectCashModel
{
    QString driverName;
    QString initials;
    QString summary;
    QList<PosCollectOrderRow> rows;
    QString hint;
    QList<PosCollectMethod> methods;
    std::optional<QString> selectedMethodId;
    QString amountLabel;
    QString amountText;
    QString toCollectLabel;
    QString dueText;
    QString changeText;
    std::optional<QString> shortText;
    QString confirmLabel;
    bool canConfirm = false;
    bool loading = false;
    std::optional<QString> error;
};

struct PosCollectCashViewInputs
{
    PosLayout layout { QSizeF() };
    PosCollectCashModel model;
    std::function<void(QString)> onToggleOrder;
    std::function<void(QString)> onPickMethod;
    std::function<void(QString)> onDigit;
    std::function<void()> onBackspace;
    std::function<void()> onCancel;
    std::function<void()> onConfirm;
};

// The cash collection face: the shift's unpaid orders to tick on the left, the method, amount
// handed in, readouts and keypad on the right. Stateless; rebuilt on every change.
class PosCollectCashView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxWidth = 980;
    static constexpr qreal kRightWidth = 380;

    explicit PosCollectCashView(QWidget *parent = nullptr);
    void setInputs(PosCollectCashViewInputs inputs);
    const PosCollectCashViewInputs &inputs() const { return m_inputs; }
    // A window under 800 px high.
    bool isShort() const { return m_inputs.layout.isShort(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *leftPane();
    QWidget *rightPane();

    PosCollectCashViewInputs m_inputs;
    QPointer<QWidget> m_content;
};

// Collects a driver's cash for some of the shift's unpaid orders. Reads the payment methods and
// the shift once, side by side; sends nothing itself.
class CollectShiftDialog : public driver_dialogs::LoadingDialog
{
    Q_OBJECT
public:
    struct Services
    {
        std::shared_ptr<OrderService> orders;
        std::shared_ptr<DriversService> drivers;
        QString currencySymbol;
    };

    CollectShiftDialog(Services services, QString driverName, QString driverShiftId,
        std::function<void(CollectShiftDialogResult)> onConfirm, std::function<void()> onCancel,
        QWidget *parent = nullptr);

    PosCollectCashView *view() const { return m_view; }
    PosCollectCashViewInputs buildPos();

    // The model for a moment of the dialog (pure).
    static PosCollectCashModel model(const QString &driverName, const QString &symbol,
        const QList<PaymentMethodDto> &methods, const std::optional<DriverShift> &shift,
        MinorUnits amountCents, const QSet<qint64> &selected,
        const std::optional<PaymentMethodDto> &method, bool loading,
        const std::optional<QString> &error);

    static QCoro::Task<std::optional<CollectShiftDialogResult>> show(
        QWidget *context, Services services, QString driverName, QString driverShiftId);

protected:
    // Built before it had a window: drawn again for the window it is shown in.
    void showEvent(QShowEvent *event) override;

private:
    QList<Order> unpaid() const;
    void rebuild() override;
    void confirm();

    Services m_services;
    QString m_driverName;
    std::function<void(CollectShiftDialogResult)> m_onConfirm;
    std::function<void()> m_onCancel;
    PosCollectCashView *m_view;
    MinorUnits m_amountCents = 0;
    QSet<qint64> m_selectedOrderIds;
    std::optional<PaymentMethodDto> m_method;
    QList<PaymentMethodDto> m_methods;
    std::optional<DriverShift> m_shift;
};
