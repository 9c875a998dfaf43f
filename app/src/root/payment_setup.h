#pragma once

#include "pages/payment/model/payment_screen_services.h"
#include "peripheral/cash_drawer/cash_drawer.h"
#include "services/server_reader_session.h"

#include <functional>
#include <memory>
#include <optional>

class PaymentDialog;
class PaymentEnd;
class QWidget;
class ServiceContainer;

namespace app_main {

// What the payment screen and the payment-complete screen over `context` are built from, with
// the services they use looked up here (the composition root) and read again on every opening.
// Messages, the manager check and the card notices go over `context`. `drawer` times the cash
// drawer's pulse after a cash payment; `readerTiming`, when set, the timers and clock of the
// card reader sessions (their intervals stay the services' own).
PaymentScreenServices paymentScreenServices(ServiceContainer &services, QWidget *context,
    CashDrawerOptions drawer = {}, std::optional<ReaderSessionTiming> readerTiming = {});

// The terminal's payment dialog over `context`, built from those services.
std::shared_ptr<PaymentDialog> paymentDialog(QWidget *context, PaymentScreenServices screens);
std::shared_ptr<PaymentDialog> paymentDialog(ServiceContainer &services, QWidget *context,
    CashDrawerOptions drawer = {}, std::optional<ReaderSessionTiming> readerTiming = {});

// The payment-complete screen over `context`, built from the same services as the payment
// dialog over it; `onClose` follows its close.
void showPaymentSuccess(QWidget *context, PaymentScreenServices screens, PaymentSuccessData data,
    std::function<void()> onClose);

// The end of a payment (the receipt, the drawer, the payment-complete screen), with the services
// it uses looked up here.
std::shared_ptr<PaymentEnd> paymentEnd(ServiceContainer &services);

} // namespace app_main
