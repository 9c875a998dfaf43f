#pragma once

#include <stdexcept>

// The two failures of the print ledger that pause printing; staff see a sentence of their own for
// each (posErrorMessage).

// Saving the print ledger failed for lack of storage.
class PrintDeliveryQuotaException : public std::runtime_error
{
public:
    PrintDeliveryQuotaException()
        : std::runtime_error("Print delivery storage is full; printing blocked")
    { }
};

// The print ledger is full of jobs that never resolved.
class PrintDeliveryHistoryFullException : public std::logic_error
{
public:
    PrintDeliveryHistoryFullException()
        : std::logic_error("Print delivery history is full of unresolved jobs")
    { }
};
