#pragma once

#include "server/staff_texts.h"
#include "utils/errors.h"

// The two failures of the print ledger that pause printing; staff see a sentence of their own for
// each.

// Saving the print ledger failed for lack of storage.
class PrintDeliveryQuotaException : public StaffSentenceError
{
public:
    PrintDeliveryQuotaException()
        : StaffSentenceError(
            "Print delivery storage is full; printing blocked", staff_texts::printQuota)
    { }
};

// The print ledger is full of jobs that never resolved.
class PrintDeliveryHistoryFullException : public StaffSentenceError
{
public:
    PrintDeliveryHistoryFullException()
        : StaffSentenceError(
            "Print delivery history is full of unresolved jobs", staff_texts::printHistoryFull)
    { }
};
