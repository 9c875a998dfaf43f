#pragma once

#include "pages/payment/model/payment_screen_services.h"
#include "peripheral/cash_drawer/cash_drawer.h"
#include "services/server_reader_session.h"

#include <functional>
#include <memory>
#include <optional>

class PaymentDialog;
class QWidget;
class ServiceContainer;

namespace app_main {

// What the payment screen, the end of its payments and the payment-complete screen over
// `context` are built from, with the services they use looked up here (the composition root)
// and read again on every opening.
// Messages, the manager check and the card notices go over `context`. `drawer` times the cash
// drawer's pulse after a cash payment; `readerTiming`, when set, the timers and clock of the
// card reader sessions (their intervals stay the services' own).
PaymentScreenServices paymentScreenServices(ServiceContainer &services, QWidget *context,
    CashDrawerOptions drawer = {}, std::optional<ReaderSessionTiming> readerTiming = {});

// The terminal's payment dialog over `context`, built from those services.
std::shared_ptr<PaymentDialog> paymentDialog(QWidget *context, PaymentScreenServices screens);
std::shared_ptr<PaymentDialog> paymentDialog(ServiceContainer &services, QWidget *context,
    CashDrawerOptions drawer = {}, std::optional<ReaderSessionTiming> readerTiming = {});

} // namespace app_main
