#pragma once

#include "server/dto/viva_terminal.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class HttpService;

// What the Viva app said about a sale or refund, sent back to the server.
struct VivaAppResultReport
{
    QString clientTransactionId;
    QString status; // "success" or "fail"
    std::optional<QString> transactionId;
    std::optional<QString> message;
    std::optional<QString> cardBrand;
    std::optional<QString> cardLast4;
};

// A card refund to start on a Viva terminal.
struct VivaRefundRequest
{
    QString orderId;
    MinorUnits amount = 0; // either sign; always sent as a refund (negative)
    std::optional<QString> chargeId;
    qint64 paymentMethodId = 0;
    QString userPin;
    bool vivaApp = false; // the Viva app is installed on this device
};

// Viva card terminals through the back office: the server drives the terminal, this is the
// till's client of its Viva endpoints. Keeps no state; transport and server failures reach the
// caller as HttpService raised them, an answer of the wrong shape fails with JsonTypeError.
class VivaTerminalService
{
public:
    explicit VivaTerminalService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~VivaTerminalService() = default;

    virtual QCoro::Task<VivaTerminalList> getTerminals();
    virtual QCoro::Task<VivaTerminalStatus> getStatus(QString terminal);
    virtual QCoro::Task<VivaTerminalStatus> appResult(QString terminal, VivaAppResultReport report);
    // Only a failed request fails it; the answer is not read.
    virtual QCoro::Task<void> cancel(QString terminal);
    // Fails with "The card refund did not start on the Viva terminal." when the answer names no
    // refund session.
    virtual QCoro::Task<VivaRefundStart> startRefund(VivaRefundRequest request);

    // A sale pushed to the terminal; `legAmount` none sells the whole amount due.
    virtual QCoro::Task<VivaSaleResult> sale(
        QString terminal, QString orderId, std::optional<MinorUnits> legAmount);
    // A sale prepared for the Viva app on this device.
    virtual QCoro::Task<VivaAppSale> appSale(
        QString terminal, QString orderId, std::optional<MinorUnits> legAmount);
    // How long each step of a sale took, in milliseconds by step name; the answer is not read.
    virtual QCoro::Task<void> reportTiming(QString terminal, QString orderId, QString outcome,
        QString route, QMap<QString, qint64> timings);

    static constexpr const char *kRefundNotStarted
        = "The card refund did not start on the Viva terminal.";

protected:
    std::shared_ptr<HttpService> m_http;
};
