#pragma once

#include "peripheral/cash_drawer/cash_drawer.h"

#include <functional>
#include <memory>

class AppConfig;
class PrinterService;
class ShiftService;
class ShiftStatusService;

// What the till's shift screens and the open-shift guard use, handed over by the root view.
// Services given as lookups are asked on every use.
struct ShiftScreenServices
{
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<ShiftStatusService> status; // none: the open shift is not checked
    std::function<std::shared_ptr<ShiftService>()> shifts;
    std::function<std::shared_ptr<PrinterService>()> printers;
    CashDrawerOptions drawer;
};
