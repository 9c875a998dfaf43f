#pragma once

// The scheduled tab's reconciliation walk as the fake back office serves it: 10 pages of 50
// orders, each page linking to the next.
#include "fake_back_office.h"

#include <QString>

#include <string>

namespace bench_orders {

constexpr int kPages = 10;
constexpr int kOrdersPerPage = 50;

// One page of the walk; `attributes` follows each order's number in its attributes.
inline std::string pageBody(int page, const std::string &attributes)
{
    std::string data;
    for (int i = 0; i < kOrdersPerPage; ++i) {
        const int n = page * kOrdersPerPage + i;
        data += std::string(data.empty() ? "" : ",") + R"({"id":"o)" + std::to_string(n)
            + R"(","type":"order","attributes":{"order_id":)" + std::to_string(n) + "," + attributes
            + R"(},"relationships":{}})";
    }
    std::string body = R"({"data":[)" + data + "]";
    if (page + 1 < kPages) {
        body += R"(,"links":{"next":"http://127.0.0.1/api/v3/orders?page=)"
            + std::to_string(page + 2) + R"(&status=scheduled"})";
    }
    return body + "}";
}

inline void serveScheduledPages(
    testing_support::FakeBackOffice &backOffice, const std::string &attributes)
{
    const QString path = QStringLiteral("/api/v3/orders");
    backOffice.on("GET", path,
        QStringLiteral("status=scheduled&sort_attribute=due_time&sort_order=asc"),
        testing_support::FakeResponse::json(pageBody(0, attributes)));
    for (int page = 1; page < kPages; ++page) {
        backOffice.on("GET", path, QStringLiteral("page=%1&status=scheduled").arg(page + 1),
            testing_support::FakeResponse::json(pageBody(page, attributes)));
    }
}

} // namespace bench_orders
