#pragma once

#include "server/dto/enums/terminal_action_status.h"

#include <QString>

#include <optional>

class JsonValue;
class Resource;

// A card reader registered for the store (an element of the reader list; its type is not
// checked).
class TerminalReader
{
public:
    QString id; // the id in its text form, whatever its kind (17 gives "17")
    QString label; // "" when absent
    std::optional<QString> deviceType; // the reader model
    std::optional<QString> serialNumber;
    std::optional<QString> status; // the provider's connection state; "online" is connected

    // "stripe_reader_id" must be a text although it is not kept.
    static TerminalReader fromJson(const Resource &resource);
};

// A reader's current action.
class TerminalReaderAction
{
public:
    std::optional<TerminalActionStatus> status; // an unknown status is none
    std::optional<QString> failureMessage;

    static TerminalReaderAction fromJson(JsonValue json);
};

// The "data" of a reader status answer, polled while a server-driven card collection runs.
class TerminalReaderStatus
{
public:
    std::optional<TerminalReaderAction> action;
    std::optional<QString> paymentIntentId;
    // "succeeded", "requires_payment_method", "canceled", ... as the provider says.
    std::optional<QString> paymentIntentStatus;
    std::optional<QString> orderId; // text form (1234 gives "1234")
    std::optional<QString> orderPaymentStatus; // the order's payment state code

    static TerminalReaderStatus fromJson(JsonValue json);

    // The order's payment state is exactly "paid".
    bool orderIsPaid() const;
};

// The "data" of the answer to a collect request.
class TerminalCollectResult
{
public:
    QString paymentIntentId;

    static TerminalCollectResult fromJson(JsonValue json);
};
