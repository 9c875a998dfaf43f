#pragma once

#include "peripheral/cash_drawer/cash_drawer.h"

#include <memory>

class PaymentDialog;
class QWidget;
class ServiceContainer;

namespace app_main {

// The terminal's payment dialog for the order-taking screen, with the services it uses looked
// up here (the composition root) and read again on every opening. `drawer` times the cash
// drawer's pulse after a cash payment.
std::shared_ptr<PaymentDialog> paymentDialog(
    ServiceContainer &services, QWidget *context, CashDrawerOptions drawer = {});

// Gives the payment-complete screen what its "Print again" uses.
void installPaymentSuccess(ServiceContainer &services);

} // namespace app_main
