#pragma once

#include "pages/create_order/create_order_page.h"
#include "pages/create_order/state/model/create_order_services.h"
#include "services/server_reader_session.h"

#include <optional>

class ServiceContainer;

namespace app_main {

// Everything the order-taking screen's state is built from, looked up here (the composition
// root): no flow of the screen looks a service up on its own.
CreateOrderServices createOrderServices(ServiceContainer &services, CashDrawerOptions drawer);

// The screens the order-taking screen leads to: the payment dialog (or, where payment cannot be
// taken, the dialog saying so), the payment-complete screen and the X and Z reads. `drawer` and
// `readerTiming` as for app_main::paymentScreenServices.
CreateOrderPage::Screens createOrderScreens(ServiceContainer &services, CashDrawerOptions drawer,
    std::optional<ReaderSessionTiming> readerTiming);

// Starting shifts and the X and Z reads; the order hub's guards use them too.
ShiftScreenServices shiftScreenServices(ServiceContainer &services, CashDrawerOptions drawer);

} // namespace app_main
