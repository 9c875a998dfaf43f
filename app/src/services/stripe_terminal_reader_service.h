#pragma once

#include "server/dto/terminal_reader.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class HttpService;

// The server-driven (WisePOS) card readers registered for the store: the reader list, starting a
// collection on a reader, its status while the customer pays, and cancelling its action. Keeps no
// state; failures of the transport reach the caller unchanged.
class StripeTerminalReaderService
{
public:
    explicit StripeTerminalReaderService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~StripeTerminalReaderService() = default;

    // `sync` asks the server to refresh its list from the card provider first. An unreadable
    // reader is left out and logged.
    virtual QCoro::Task<QList<TerminalReader>> getReaders(bool sync = false);
    virtual QCoro::Task<TerminalReaderStatus> getStatus(QString readerId);
    // Starts the payment of the order on the reader, for `amount` when given (else the server's
    // own figure for the order).
    virtual QCoro::Task<TerminalCollectResult> collect(
        QString readerId, QString orderId, std::optional<double> amount);
    // Only a failed request fails it; the answer is not read.
    virtual QCoro::Task<void> cancel(QString readerId);

    // The collect amount: a C-locale text with exactly two decimals (12.5 gives "12.50").
    static QString collectAmountText(double amount);

protected:
    std::shared_ptr<HttpService> m_http;
};
