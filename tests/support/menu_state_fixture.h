/*
 * Runs a MenuNavigator against in-memory services and records what it does. A test starts a load,
 * fires the waiting timer by hand, and the navigator's reads are answered from the fakes' tables,
 * after a stop at a gate if one is queued. What comes out lands in plain lists on the fixture:
 * notices, loading states, added products, applied deals and stored brands. The fakes are shared
 * between the fixture and the navigator, so a table or failure changed in the middle of a test
 * affects the reads that finish after it.
 */
#pragma once

// Menu and deal services answering from tables, with reads that can be held open, and a fixture
// that drives the menu levels on hand-fired timers.

#include "await.h"
#include "hand_timers.h"
#include "menu_records.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "server/deal_service.h"
#include "server/menu_service.h"
#include "utils/completion_signal.h"

#include <QCoro/QCoroSignal>
#include <QHash>

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <memory>

namespace menu_state_test {

using namespace std::chrono_literals;

// Reads hold while a gate is queued: each read takes the next gate and waits until it opens.
class Gates
{
public:
    // Queues one gate and returns it for the test to finish. A gate stops a single read: after two
    // hold() calls, the first two reads wait and a third goes straight through. The pointer is
    // shared because the queue lets go of the gate as soon as a read takes it.
    std::shared_ptr<CompletionSignal> hold()
    {
        auto gate = std::make_shared<CompletionSignal>();
        m_queue.push_back(gate);
        return gate;
    }
    QCoro::Task<void> pass()
    {
        // With nothing queued the read does not suspend here at all.
        if (m_queue.empty()) {
            co_return;
        }
        // The local copy keeps the signal alive through the wait, after the queue has dropped it
        // and even if the test lets go of its own pointer.
        const std::shared_ptr<CompletionSignal> gate = m_queue.front();
        m_queue.pop_front();
        // A gate may be finished before a read reaches it; waiting for `done` then would hang, as
        // that signal is not sent again.
        if (!gate->finished()) {
            co_await qCoro(gate.get(), &CompletionSignal::done);
        }
    }

private:
    std::deque<std::shared_ptr<CompletionSignal>> m_queue;
};

class FakeMenuService final : public MenuService
{
public:
    // The base gets null because the three reads overridden below answer from the tables and do
    // not call into it.
    FakeMenuService()
        : MenuService(nullptr)
    { }

    QCoro::Task<QList<Category>> getCategories() override
    {
        // Counted before the gate, so a test can see that a read has begun while it is still held.
        ++categoryReads;
        co_await gates.pass();
        throwIfFailing();
        // Copied first: g++ 12 moves a member named in co_return.
        QList<Category> answer = categories;
        co_return answer;
    }
    QCoro::Task<QList<Product>> getProductsOrCategories(QString categoryId) override
    {
        co_await gates.pass();
        // Checked after the gate, so a test can hold a read, set `failure`, then open the gate to
        // make that same read fail.
        throwIfFailing();
        // Looked up once the gate is open, so late changes to the table count. An id that was not
        // planted gives an empty list, not an error.
        co_return products.value(categoryId);
    }
    QCoro::Task<QList<Side>> getProductOptions(bool isAttribute, QString itemId) override
    {
        // Keeps which kind of id was asked for. The lookup below ignores it: sizes and products
        // share one table, so "a1" and "p1" must stay distinct ids.
        optionReads.append({ isAttribute, itemId });
        co_await gates.pass();
        throwIfFailing();
        co_return options.value(itemId);
    }

    QList<Category> categories;
    QHash<QString, QList<Product>> products;
    QHash<QString, QList<Side>> options;
    std::exception_ptr failure; // every read fails with it while set
    // One queue serves all three kinds of read, so gates are taken in the order the reads arrive,
    // not by kind.
    Gates gates;
    int categoryReads = 0;
    QList<std::pair<bool, QString>> optionReads;

private:
    void throwIfFailing() const
    {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
};

class FakeDealService final : public DealService
{
public:
    FakeDealService()
        : DealService(nullptr)
    { }

    // Deal reads have no gate and no failure: they finish at once, even while the menu reads are
    // held.
    QCoro::Task<QList<Deal>> getDeals() override
    {
        QList<Deal> answer = deals; // copied first: g++ 12 moves a member named in co_return
        co_return answer;
    }
    QCoro::Task<QList<DealLine>> getDealLines(QString dealId) override
    {
        co_return lines.value(dealId);
    }

    QList<Deal> deals;
    QHash<QString, QList<DealLine>> lines;
};

inline Category pizzas()
{
    return menu_test::category("c1", "Pizzas");
}
inline Category drinks()
{
    return menu_test::category("c2", "Drinks");
}

inline QStringList names(const QList<MenuItem> &items)
{
    QStringList out;
    for (const MenuItem &item : items) {
        out.append(item.name);
    }
    return out;
}

// A store with two categories, a deal in the first, products with and without choices.
class MenuNavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        menu->categories = { pizzas(), drinks() };
        Product margherita = menu_test::product("p1", "Margherita", 9);
        Product custom = menu_test::product("p2", "Build your own", 11, true);
        // The choices sit on the sizes and not on the product: its own flag is false, while both
        // "a1" and "a2" have options.
        Product sized = menu_test::product("p3", "Pepperoni", 10, false,
            QList<ProductAttribute> { menu_test::attribute("a1", "Small", 8, true),
                menu_test::attribute("a2", "Large", 12, true) });
        // The keys must equal the ids that pizzas() and drinks() give, or the category opens
        // empty.
        menu->products.insert("c1", { margherita, custom, sized });
        menu->products.insert("c2", { menu_test::product("p9", "Cola", 2) });
        Deal meal = menu_test::deal("d1", "Meal deal");
        meal.categoryId = QStringLiteral("c1");
        deals->deals = { meal };
        nav = std::make_unique<MenuNavigator>(dependencies());
        QObject::connect(
            nav.get(), &MenuNavigator::notice, [this](const MenuNotice &n) { notices.append(n); });
        QObject::connect(nav.get(), &MenuNavigator::changed,
            [this] { loadingSeen.append(nav->state().menuLoading); });
    }

    MenuNavigatorDeps dependencies()
    {
        MenuNavigatorDeps deps;
        // The lambda holds its own pointer to the fake. Change the fake's tables in a test;
        // assigning a new object to `menu` after SetUp would not reach the navigator.
        deps.menuService = [m = menu] { return std::static_pointer_cast<MenuService>(m); };
        deps.dealService = [d = deals] { return std::static_pointer_cast<DealService>(d); };
        deps.timers = timers;
        // `addOutcome` is read at each call, so a test can change the answer between two taps.
        deps.addProduct = [this](MenuItem item) -> QCoro::Task<AddOutcome> {
            added.append(item.name);
            co_return addOutcome;
        };
        deps.applyDeal = [this](MenuItem item) -> QCoro::Task<void> {
            applied.append(item.name);
            co_return;
        };
        deps.storeBrandChoice = [this](QString id) -> QCoro::Task<void> {
            storedBrands.append(id);
            co_return;
        };
        deps.announceBrandChanged = [this] { ++announcements; };
        return deps;
    }

    // Lets the waiting load run and the answers settle.
    void runLoad()
    {
        // A failed ASSERT leaves only this helper; the calling test runs on. If a gate is queued,
        // the load is still held when this returns.
        ASSERT_TRUE(timers->fire(MenuNavigator::loadDelay)) << "no load was waiting";
        testing_support::spin();
    }
    void openRoot()
    {
        // The refresh has to come first: it is what leaves the load waiting for runLoad() to fire.
        nav->refreshMenu();
        runLoad();
    }
    const MenuItem &itemNamed(const QString &name) const
    {
        // The result refers into the navigator's live state and is good only until the items are
        // rebuilt. With two tiles of one name the first is returned.
        for (const MenuItem &item : nav->state().menuItems) {
            if (item.name == name) {
                return item;
            }
        }
        throw std::runtime_error("no tile " + name.toStdString());
    }
    void tap(const QString &name)
    {
        // Copied on purpose: the tap may rebuild the item list, which would leave a reference into
        // it dangling.
        const MenuItem item = itemNamed(name);
        nav->onTileTap(item);
    }
    QStringList shown() const { return names(nav->state().menuItems); }

    std::shared_ptr<FakeMenuService> menu = std::make_shared<FakeMenuService>();
    std::shared_ptr<FakeDealService> deals = std::make_shared<FakeDealService>();
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::unique_ptr<MenuNavigator> nav;
    QStringList added;
    QStringList applied;
    AddOutcome addOutcome = AddOutcome::added;
    QStringList storedBrands;
    int announcements = 0;
    QList<MenuNotice> notices;
    QList<bool> loadingSeen; // menuLoading at every full rebuild
};

} // namespace menu_state_test
