#pragma once

#include "peripheral/cash_drawer/cash_drawer.h"
#include "services/server_reader_session.h"

#include <memory>
#include <optional>

class PaymentDialog;
class PaymentEnd;
class QWidget;
class ServiceContainer;

namespace app_main {

// The terminal's payment dialog for the order-taking screen, with the services it uses looked
// up here (the composition root) and read again on every opening. `drawer` times the cash
// drawer's pulse after a cash payment; `readerTiming`, when set, the timers and
// clock of the card reader sessions (their intervals stay the services' own).
std::shared_ptr<PaymentDialog> paymentDialog(ServiceContainer &services, QWidget *context,
    CashDrawerOptions drawer = {}, std::optional<ReaderSessionTiming> readerTiming = {});

// The end of a payment (the receipt, the drawer, the payment-complete screen), with the services
// it uses looked up here.
std::shared_ptr<PaymentEnd> paymentEnd(ServiceContainer &services);

// Gives the payment-complete screen what its "Print again" uses.
void installPaymentSuccess(ServiceContainer &services);

} // namespace app_main
