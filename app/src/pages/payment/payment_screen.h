#pragma once

#include "pages/payment/model/payment_ui.h"
#include "pages/payment/order_details_payment.h"
#include "pages/payment/pos_payment_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class PaymentScreenController;
class PosDialogRoute;

namespace order_details_payment {

// The payment screen on its route: a view over the payment screen's controller. It lays out,
// rebuilds the view from the controller's state, forwards the view's taps and shows what the
// controller asks of it (its port); the controller decides.
class PaymentScreen : public QWidget, public PaymentUi
{
    Q_OBJECT
public:
    PaymentScreen(PosDialogRoute *route, Order order, PaymentInfoData info,
        PaymentDialog::Callbacks callbacks, const PaymentScreenServices &services);
    ~PaymentScreen() override;

    PaymentState &state() const;
    PaymentScreenController &controller() const { return *m_controller; }
    // Closes with the dialog's answer unless a payment is processing (then nothing happens).
    void back();
    // Closes the route with the dialog's answer.
    void finish();

    // The port.
    void toast(const ScreenNotice &notice) override;
    QCoro::Task<bool> confirm(ScreenQuestion question) override;
    QCoro::Task<bool> requireManagerAuth(QString reason) override;
    QCoro::Task<bool> requireOpenShift(QString action) override;
    QCoro::Task<std::optional<bool>> askSendPartPaid(QString paidText, QString owedText) override;
    QCoro::Task<std::optional<MinorUnits>> askLegAmount(
        MinorUnits amount, QString subtitle) override;
    QCoro::Task<std::optional<ItemSplit>> editItemSplit(
        ItemSplit plan, GuestBillPrint print, ItemSplitContext context) override;
    QCoro::Task<std::optional<Order>> openDiscounts(Order order) override;
    void closeScreen(bool answer) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString currencySymbol() const;
    void scheduleRebuild();
    void rebuild();
    void showCardPending();
    PosPaymentActions actions();

    QPointer<PosDialogRoute> m_route;
    PaymentScreenServices m_services;
    // The manager check the payment model was given.
    std::function<QCoro::Task<bool>(QString reason)> m_managerAuth;
    std::unique_ptr<PaymentScreenController> m_controller;
    PosPaymentView *m_view = nullptr;
    QWidget *m_cardPending = nullptr;
    bool m_rebuildQueued = false;
    // The window size the view was laid out for.
    QSize m_builtFor;
};

} // namespace order_details_payment
