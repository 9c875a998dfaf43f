#pragma once

#include "server/dto/deal.h"
#include "server/dto/deal_line.h"
#include "server/dto/order.h"
#include "server/json/server_document.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class DealRequest;
class HttpService;

// Deals of the menu and applying a filled deal to a cart. The menu cache serves a subclass that
// answers the two reads from its own store first; applying always goes to the server. Keeps no
// state; failures of the transport reach the caller unchanged.
class DealService
{
public:
    explicit DealService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~DealService() = default;

    // An unreadable deal is left out and logged.
    virtual QCoro::Task<QList<Deal>> getDeals();
    // The lines of the deal's "deal_lines" relationship; an unreadable line is left out and
    // logged, an answer without the relationship fails.
    virtual QCoro::Task<QList<DealLine>> getDealLines(QString dealId);
    // The cart with the deal on it. A request without lines fails before anything is sent.
    virtual QCoro::Task<Order> applyDeal(DealRequest request, QString dealId);

    // Reading the two answers, shared with the cache-first subclass that reads stored ones.
    static QList<Deal> readDeals(const ServerDocument &document);
    static QList<DealLine> readDealLines(const ServerDocument &document);
    // The same on the reading thread, from stored bytes or a document already parsed; the lines
    // left out are logged back on the caller's thread.
    static QCoro::Task<QList<DealLine>> readDealLinesOffThread(QByteArray bytes);
    static QCoro::Task<QList<DealLine>> readDealLinesOffThread(ServerDocument document);

protected:
    std::shared_ptr<HttpService> m_http;
};
