/*
 * Gives root view tests a hub they can drive step by step: order builders, scripted dialogs and a
 * fixture that swaps the hub's timers and dialogs for its own. SetUp installs the overrides and
 * the filter and source answers; a test then serves its first page, calls openHub, and only after
 * that uses the helpers that read the hub's state, rows or panels. Tests share the timers and
 * dialogs objects with the running hub, so they can fire a delay or change an answer while it
 * runs.
 */
#pragma once

// The order hub inside the running program: the root view signed in, the hub opened from the
// bus, its timers and dialogs in the test's hands.
#include "root_fixture.h"

#include "hand_timers.h"
#include "hub_documents.h"

#include "cache/cache_order_service.h"
#include "pages/order_hub/model/order_hub_page_state.h"
#include "pages/order_hub/order_hub_page.h"
#include "pages/order_hub/widgets/order_list.h"
#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "pages/order_hub/widgets/pos_track_row_view.h"
#include "root/order_hub_setup.h"
#include "server/json/server_document.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_sheet.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/components/order_panel/pos_order_panel_view.h"
#include "shared/services/broadcast_service.h"
#include "utils/completion_signal.h"

#include <QCoroSignal>

#include <QLabel>
#include <QTest>

namespace hub_root_test {

using namespace root_test;
using hub_documents::HubOrder;
using hub_documents::hubPage;
using hub_documents::hubStatusFilters;
using testing_support::HandTimers;

const QString kOrders = QStringLiteral("/api/v3/orders");
const QString kFilters = QStringLiteral("/api/v3/order_statuses_filters");
// Compared as a whole string, so the parameter order matters. Later pages carry an extra page=N
// and so do not match it.
const QString kFirstPending
    = QStringLiteral("status=pending&sort_attribute=due_time&sort_order=asc");

inline HubOrder hubTakeAway(const char *id, qint64 number)
{
    HubOrder o;
    o.id = id;
    o.number = number;
    o.firstName = "Ann";
    o.lastName = "Lee";
    return o;
}

inline HubOrder hubDelivery(const char *id, qint64 number)
{
    HubOrder o = hubTakeAway(id, number);
    o.type = "delivery";
    o.payment = "paid";
    o.postCode = "AB1 2CD";
    return o;
}

// Scripted hub dialogs: each answers as the test set it and counts its openings.
class ScriptedHubDialogs : public OrderHubDialogs
{
public:
    bool failAnswer = true;
    bool completeAllAnswer = true;
    int failOpened = 0;
    int completeAllOpened = 0;
    QList<Order> lastEligible;
    int assignOpened = 0;

    QCoro::Task<bool> confirmFail(std::optional<QString>) override
    {
        ++failOpened;
        co_return failAnswer;
    }
    QCoro::Task<bool> confirmCompleteAll(
        QList<Order> eligible, QList<Order>, std::optional<QString>) override
    {
        ++completeAllOpened;
        // Keeps only the first list of the latest opening; the second list is ignored.
        lastEligible = eligible;
        co_return completeAllAnswer;
    }
    QCoro::Task<AssignDriverChoice> assignDriver(AssignDriverRequest) override
    {
        ++assignOpened;
        co_return AssignDriverChoice {};
    }
    // The three shift and cash dialogs answer with no value at once, and their openings are not
    // counted.
    QCoro::Task<std::optional<MinorUnits>> startDriverShift() override { co_return std::nullopt; }
    QCoro::Task<std::optional<MinorUnits>> endDriverShift(MinorUnits) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<CollectShiftDialogResult>> collectDriverCash(
        QString, QString) override
    {
        co_return std::nullopt;
    }
};

class OrderHubInRoot : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        CacheOrderService::resetForTests();
        app_main::overrideOrderHub({ timers, dialogs, nullptr, nullptr, nullptr, std::nullopt });
        server.on("GET", kFilters, FakeResponse::json(hubStatusFilters()));
        server.on(
            "GET", QStringLiteral("/api/v3/order_sources"), FakeResponse::json(R"({"data": []})"));
    }
    void TearDown() override
    {
        // The base fixture goes down while the overrides still stand. Clearing them and the cache
        // afterwards keeps this test's timers, dialogs and cache state out of the next test in the
        // same process.
        RootViewTest::TearDown();
        app_main::overrideOrderHub({});
        CacheOrderService::resetForTests();
    }

    // The hub's wait for a status change's answer, shortened; set before the hub opens.
    void limitStatusChanges(std::chrono::milliseconds limit)
    {
        // Passes a full set again, with the same timers and dialogs, so the test's own handles
        // stay the ones the hub is given.
        app_main::OrderHubOverrides overrides { timers, dialogs, nullptr, nullptr, nullptr,
            std::nullopt };
        overrides.statusChangeLimit = limit;
        app_main::overrideOrderHub(overrides);
    }

    void serveFirstPage(const QByteArray &page)
    {
        server.on("GET", kOrders, kFirstPending, FakeResponse::json(page));
    }

    // `signIn` false: the test has signed in itself.
    OrderHubPage *openHub(bool signIn = true)
    {
        if (signIn) {
            signInToOrderTaking();
        }
        services().get<BroadcastService>()->broadcast(BroadcastMessage::toggleOrderHub);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. If another screen is still home after the wait, the result is null.
        EXPECT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::orderHub; }, 5s));
        return hub();
    }

    OrderHubPage *hub() const { return qobject_cast<OrderHubPage *>(app->homeScreen()); }
    OrderHubPageState &hubState() const { return hub()->state(); }
    const PosTrackListModel &listModel() const { return hub()->orderList()->view()->model(); }
    // Also true before a load has begun, so pair it with a row or request count when waiting for a
    // new load.
    bool settled() const { return !hubState().isLoading(); }

    // Taps the listed order's row; returns once its panel shows.
    void openPanel(const QString &orderId)
    {
        // Looked up once without waiting, so the row must already exist. A failed ASSERT leaves
        // only this helper; the calling test runs on.
        auto *row = hub()->findChild<PosTrackRowView *>(PosTrackListView::rowKey(orderId));
        ASSERT_NE(row, nullptr);
        row->posAccessiblePress();
        ASSERT_TRUE(waitUntil([&] { return hub()->detailPanel()->isVisible(); }, 5s));
    }

    // Taps "Refund…" among the open panel's further actions, as staff do.
    void pressPanelRefund()
    {
        hub()->detailPanel()->model().onMoreActions();
        PosSheetActionTile *refundTile = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // Searched afresh on each poll, since the tiles may appear later. Hidden tiles are
                // skipped, and the prefix match ignores whatever follows "Refund".
                for (auto *tile : app->findChildren<PosSheetActionTile *>()) {
                    if (tile->isVisible() && tile->accessibleName().startsWith(u"Refund")) {
                        refundTile = tile;
                    }
                }
                return refundTile != nullptr;
            },
            5s));
        refundTile->press();
    }

    ManagerPinDialog *pinDialog() const { return app->findChild<ManagerPinDialog *>(); }

    // Types the manager PIN into the dialog once it is open.
    void typeManagerPin(const QString &pin)
    {
        ASSERT_TRUE(waitUntil([&] { return pinDialog() != nullptr; }, 5s));
        for (const QChar digit : pin) {
            pinDialog()->state().onDigit(QString(digit));
        }
    }

    // First pages of the pending tab (the live order engine reads other tabs on a reconnect).
    int pageRequests() const
    {
        // Counts loads, not pages: a refresh that reads five pages again adds 1, because page=2 to
        // page=5 do not match. Take the count before an action and compare with count + 1 after
        // it.
        int n = 0;
        for (const auto &r : server.requestsTo("GET", kOrders)) {
            n += r.query == kFirstPending ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<HandTimers> timers = std::make_shared<HandTimers>();
    std::shared_ptr<ScriptedHubDialogs> dialogs = std::make_shared<ScriptedHubDialogs>();
};

} // namespace hub_root_test
