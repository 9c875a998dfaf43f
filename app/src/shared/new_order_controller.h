#pragma once

#include "shared/controllers/flag_controller.h"

// The new-web-order flag: raised by the live order engine when a web order arrives whose
// customer receipt has not been printed, lowered by the header's primary button. Kept in the
// controller registry for the life of the process; it starts lowered on every start and is stored
// nowhere. Views follow flagChanged().
class NewOrderController : public FlagController
{
public:
    using FlagController::FlagController;

    bool hasNewOrder() const { return flag(); }
    void setHasNewOrder(bool raised) { setFlag(raised); }
};
