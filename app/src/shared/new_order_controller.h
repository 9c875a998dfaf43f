#pragma once

#include "shared/controllers/flag_controller.h"

// The new-web-order flag of the header.
class NewOrderController : public FlagController
{
public:
    using FlagController::FlagController;
};
