#pragma once

#include "shared/controllers/flag_controller.h"

// The menu's busy flag.
class PageMenuController : public FlagController
{
public:
    using FlagController::FlagController;
};
