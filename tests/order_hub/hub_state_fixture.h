#pragma once

// The order hub's state against the fake back office, what it asks of the screen recorded by its
// port: for the tests of its actions and what staff are told of them.
#include "pages/order_hub/model/order_hub_page_state.h"

#include "hand_timers.h"
#include "hub_documents.h"
#include "order_cache_fixture.h"
#include "recording_order_hub_ui.h"

#include <stdexcept>
#include <vector>

namespace hub_state_test {

using namespace order_cache_test;
using hub_documents::HubOrder;
using hub_documents::hubOrderDocument;
using hub_documents::hubPage;

inline const QString kFilters = QStringLiteral("/api/v3/order_statuses_filters");
inline const QString kFirstPending
    = QStringLiteral("status=pending&sort_attribute=due_time&sort_order=asc");

inline QString orderPath(const std::string &id)
{
    return kOrdersPath + QLatin1Char('/') + QString::fromStdString(id);
}

inline HubOrder hubOrder(const char *id, qint64 number, const char *status, const char *payment,
    std::optional<const char *> next)
{
    HubOrder o;
    o.id = id;
    o.number = number;
    o.status = status;
    o.payment = payment;
    if (next) {
        o.nextStatus = *next;
    }
    return o;
}

// The hub on the pending tab with its port recorded; nothing prints, and its debounced refreshes
// wait for the test's hand.
class HubStateFixture : public OrderCacheFixture
{
protected:
    HubStateFixture()
    {
        server.on("GET", kFilters, FakeResponse::json(hub_documents::hubStatusFilters()));
    }
    // The state uses `ui` and the services until it goes.
    ~HubStateFixture() override { hub.reset(); }

    void open(const std::vector<HubOrder> &pending)
    {
        server.on("GET", kOrdersPath, kFirstPending, FakeResponse::json(hubPage(pending)));
        OrderHubServices services = hubServices();
        hub = std::make_unique<OrderHubPageState>(services, ui);
        hub->start();
        ASSERT_TRUE(waitUntil([&] { return !hub->isLoading() && !hub->orders().isEmpty(); }));
    }

    virtual OrderHubServices hubServices()
    {
        OrderHubServices services;
        services.orders = orders;
        services.timers = timers;
        services.statusChangeLimit = statusChangeLimit;
        return services;
    }

    const Order &listed(const std::string &id) const
    {
        for (const Order &o : hub->orders()) {
            if (o.id == QString::fromStdString(id)) {
                return o;
            }
        }
        throw std::logic_error("not listed: " + id);
    }

    QStringList toasts() const { return ui.callsStartingWith(QStringLiteral("toast: ")); }

    std::chrono::milliseconds statusChangeLimit { 60000 };
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    testing_support::RecordingOrderHubUi ui;
    std::unique_ptr<OrderHubPageState> hub;
};

} // namespace hub_state_test
