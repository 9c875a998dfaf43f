#pragma once

#include "utils/money.h"

#include <QString>

#include <any>
#include <optional>

// What the refund picker chose, as the hub reads it.
struct HubRefundChoice
{
    // The amount to give back, positive, in minor units.
    MinorUnits total = 0;
    qint64 paymentMethodId = 0;
    std::optional<QString> chargeId;
    bool isStripe = false;
    bool isViva = false;
    // The picker's own full answer, handed back unchanged to the refund receipt.
    std::any pickerAnswer;
};

// How a card refund on a Viva terminal ended.
enum class HubVivaRefundOutcome { refunded, cancelled, declined, unknown };

struct HubVivaRefundEnd
{
    HubVivaRefundOutcome outcome = HubVivaRefundOutcome::unknown;
    std::optional<QString> message;
};
