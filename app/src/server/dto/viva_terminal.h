#pragma once

#include "server/dto/enums/enum_codec.h"
#include "utils/money.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class JsonValue;
class ServerDocument;

// The state of the Viva terminal's current action; an unlisted code (or none) is `unknown`.
enum class VivaActionStatus {
    inProgress,
    succeeded,
    failed,
    cancelled,
    timedOut,
    unconfirmed,
    unknown,
};

template<> struct EnumTable<VivaActionStatus>
{
    static constexpr const char *enumeration = "VivaActionStatus";
    static constexpr EnumEntry<VivaActionStatus> entries[] = {
        { VivaActionStatus::inProgress, "inProgress", "in_progress" },
        { VivaActionStatus::succeeded, "succeeded", "succeeded" },
        { VivaActionStatus::failed, "failed", "failed" },
        { VivaActionStatus::cancelled, "cancelled", "cancelled" },
        { VivaActionStatus::timedOut, "timedOut", "timed_out" },
        { VivaActionStatus::unconfirmed, "unconfirmed", "unconfirmed" },
        { VivaActionStatus::unknown, "unknown", "unknown" },
    };
};

namespace viva_terminal_service {
// The lenient number rule of the Viva answers: a number, or a text holding one (white space
// around allowed); anything else, or nothing, gives none.
std::optional<double> toDouble(JsonValue value);
// The same amount in minor units.
std::optional<MinorUnits> toMinor(JsonValue value);
// The "data" object of an answer: a missing or null one counts as empty, another kind fails.
JsonValue answerData(const ServerDocument &document);
} // namespace viva_terminal_service

// One Viva terminal of the store.
class VivaTerminal
{
public:
    QString id; // the record id, in text form
    QString terminalId; // "" when missing
    QString label; // "" when missing
    bool appRoute = false; // sales on it go through the Viva app

    // The trimmed label, else the terminal id, else the record id.
    QString displayName() const;

    static VivaTerminal fromJson(JsonValue element);
};

// The answer of the terminal list: the store's card-terminal provider and its Viva terminals.
class VivaTerminalList
{
public:
    QString provider = QStringLiteral("stripe");
    QList<VivaTerminal> terminals;

    bool isViva() const { return provider == QLatin1String("viva"); }

    static VivaTerminalList fromDocument(const ServerDocument &document);
};

// The terminal's current action and the order it belongs to.
class VivaTerminalStatus
{
public:
    std::optional<QString> sessionId;
    VivaActionStatus actionStatus = VivaActionStatus::unknown;
    std::optional<QString> failureMessage; // never empty
    std::optional<QString> transactionId;
    std::optional<QString> orderId;
    std::optional<QString> orderPaymentStatus;
    std::optional<MinorUnits> orderPaymentDue;

    bool orderIsPaid() const { return orderPaymentStatus == QLatin1String("paid"); }

    static VivaTerminalStatus fromJson(JsonValue data);
};

// A refund that must be completed through the Viva app.
class VivaAppRefund
{
public:
    QString clientTransactionId;
    qint64 amountMinor = 0;
    QString orderCode;

    static VivaAppRefund fromJson(JsonValue map);
};

// A refund started on a Viva terminal.
class VivaRefundStart
{
public:
    QString sessionId;
    QString terminalId;
    std::optional<VivaAppRefund> appRefund;

    // None when the session or terminal id is missing or empty.
    static std::optional<VivaRefundStart> fromJson(JsonValue map);
};

// The answer to a sale pushed to the terminal by the server.
class VivaSaleResult
{
public:
    std::optional<QString> sessionId;
    std::optional<MinorUnits> amount;

    static VivaSaleResult fromJson(JsonValue data);
};

// The answer to a sale prepared for the Viva app on this device.
class VivaAppSale
{
public:
    QString clientTransactionId;
    qint64 amountMinor = 0;
    std::optional<QString> customerTrns;
    std::optional<QMap<QString, QString>> isv; // the "isv" object's members as texts

    static VivaAppSale fromJson(JsonValue data);
};
