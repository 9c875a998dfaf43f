#pragma once

#include "peripheral/track_receipts_controller.h"

#include <QString>

#include <memory>

class TerminalDetails;

// The document a print action stands for.
enum class ReceiptType { customer, dispatch, kitchen, label };

// "ReceiptType.customer"
QString receiptTypeText(ReceiptType type);
// The printed-receipt record type of the document.
PrintType printTypeOf(ReceiptType type);

// What the order actions read when they are asked: this terminal's settings and the
// printed-receipt records. Either may be missing (no terminal registered, no records kept).
struct OrderActionContext
{
    std::shared_ptr<const TerminalDetails> terminal;
    std::shared_ptr<const TrackReceiptsController> receipts;
    // A dispatch printer is chosen on this terminal: dispatch slips go there rather than to the
    // counter printer.
    bool dispatchPrinterSet = false;
};
