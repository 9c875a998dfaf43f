#pragma once

#include <memory>

class OrderService;
class PrinterService;

// Print jobs of orders; made per lookup.
class PrintManager
{
public:
    PrintManager(std::shared_ptr<PrinterService> printer, std::shared_ptr<OrderService> orders)
        : m_printer(std::move(printer))
        , m_orders(std::move(orders))
    { }

private:
    std::shared_ptr<PrinterService> m_printer;
    std::shared_ptr<OrderService> m_orders;
};
