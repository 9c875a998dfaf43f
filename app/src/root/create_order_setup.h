#pragma once

#include "pages/create_order/state/model/create_order_services.h"

class ServiceContainer;

namespace app_main {

// Everything the order-taking screen's state is built from, looked up here (the composition
// root): no flow of the screen looks a service up on its own.
CreateOrderServices createOrderServices(ServiceContainer &services, CashDrawerOptions drawer);

// Starting shifts and the X and Z reads; the order hub's guards use them too.
ShiftScreenServices shiftScreenServices(ServiceContainer &services, CashDrawerOptions drawer);

} // namespace app_main
