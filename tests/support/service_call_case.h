#pragma once

// A table row for the request a service call sends: its method, path below the API root, query
// and body. Shared by the service test folders. `Service` is what the row's call is made on: one
// service, a bundle of them, or the shared transport for rows that build their own service.

#include "http_fixture.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <ostream>

namespace http_test {

template<class Service> struct ServiceCallCase
{
    const char *name;
    std::function<QCoro::Task<void>(Service &)> call;
    QByteArray method;
    QString path; // below "/api/v3/"
    QString query;
    QByteArray body; // "" for no body
};

template<class Service> void PrintTo(const ServiceCallCase<Service> &c, std::ostream *os)
{
    *os << c.name;
}

// Awaits a call whose result the table does not look at.
template<typename T> QCoro::Task<void> dropResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Checks that exactly the one request of the row reached the server, its body being `body` (for
// rows whose body holds a placeholder the test fills in).
template<class Service>
void expectSentRequest(
    const FakeBackOffice &server, const ServiceCallCase<Service> &c, const QByteArray &body)
{
    ASSERT_EQ(server.requestCount(), 1) << c.name;
    const auto sent = server.lastRequest();
    EXPECT_EQ(sent.method, c.method) << c.name;
    EXPECT_EQ(sent.path, QStringLiteral("/api/v3/") + c.path) << c.name;
    EXPECT_EQ(sent.query, c.query) << c.name;
    EXPECT_EQ(sent.body, body) << c.name;
}

// Checks that exactly the one request of the row reached the server.
template<class Service>
void expectSentRequest(const FakeBackOffice &server, const ServiceCallCase<Service> &c)
{
    expectSentRequest(server, c, c.body);
}

} // namespace http_test
