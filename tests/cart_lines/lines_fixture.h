/*
 * Builds both sides of a cart-line test from the same Line and Standing values: cartAnswer writes
 * the JSON the fake server replies with, cartOf the Order the chain holds beforehand. LinesFixture
 * joins a CartChain, a CartService, hand-fired timers and a scripted manager guard into the
 * CartLineDeps that a derived test passes to CartLineChanges. A test first calls hold, registers
 * answers on the server, taps, fires the timer and calls settle, then reads the requests and the
 * recorded lists. The callbacks capture the fixture, so nothing that keeps them may outlive it.
 */
#pragma once

// A screen's cart on the chain against the fake back office: the cart answers written as the
// server writes them, a manager guard the test answers, the replaced-cart recovery and the error
// toasts recorded, and the quiet periods on hand-fired timers.

#include "hand_timers.h"
#include "http_fixture.h"

#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/cart_line_changes.h"
#include "server/cart_service.h"
#include "utils/completion_signal.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lines_test {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// The three paths below spell this id out again, so a change here has to be made in them too.
inline const QString kCart = QStringLiteral("c1");
inline QString linePath(const QString &lineId)
{
    return QStringLiteral("/api/v3/carts/c1/items/") + lineId;
}
inline const QString kAddPath = QStringLiteral("/api/v3/carts/c1/items");
inline const QString kReadPath = QStringLiteral("/api/v3/orders/c1");

// One line of a cart answer.
struct Line
{
    QString id;
    qint64 quantity = 1;
    QString orderProductId = {}; // none: the line has no order product
    // Reaches the answer or the order only through an order product; on a line without one it is
    // dropped.
    QString note = {};
};

// How an order stands beside its lines.
struct Standing
{
    QString id = kCart;
    QString status = QStringLiteral("cart");
    // Sets only the kitchen time. The status stays as given, so a sent order still reads "cart" by
    // default.
    bool sentToKitchen = false;
};

// A cart answer of the server holding the lines.
inline QByteArray cartAnswer(const QList<Line> &lines, const Standing &standing = {})
{
    // refs lists type and id pairs for the order's relationships, while included holds the full
    // resources they point to. For { "ci1", 4 } the order names cart_item ci1, and included
    // carries that item with quantity 4 and an empty order_products list.
    QJsonArray refs;
    QJsonArray included;
    for (const Line &line : lines) {
        refs.append(QJsonObject { { "type", "cart_item" }, { "id", line.id } });
        QJsonArray products;
        if (!line.orderProductId.isEmpty()) {
            products.append(
                QJsonObject { { "type", "order_product" }, { "id", line.orderProductId } });
            // Prices are fixed and do not follow the quantity, so a test can compare quantities
            // but not totals.
            QJsonObject attributes { { "quantity", line.quantity }, { "price", "9.00" },
                { "price_subtotal", "9.00" }, { "price_total", "9.00" }, { "product_id", 7 } };
            if (!line.note.isEmpty()) {
                attributes.insert("note", line.note);
            }
            // An empty array stands for a to-many relationship without entries; a default
            // QJsonValue writes null for a to-one without a target.
            included.append(QJsonObject { { "type", "order_product" },
                { "id", line.orderProductId }, { "attributes", attributes },
                { "relationships",
                    QJsonObject { { "order_attributes", QJsonObject { { "data", QJsonArray() } } },
                        { "order_product_option_values", QJsonObject { { "data", QJsonArray() } } },
                        { "product", QJsonObject { { "data", QJsonValue() } } } } } });
        }
        included.append(QJsonObject { { "type", "cart_item" }, { "id", line.id },
            { "attributes",
                QJsonObject { { "name", "Pizza " + line.id }, { "quantity", line.quantity },
                    { "price_total", "9.00" } } },
            { "relationships",
                QJsonObject { { "deal", QJsonObject { { "data", QJsonValue() } } },
                    { "order_products", QJsonObject { { "data", products } } } } } });
    }
    QJsonObject attributes { { "order_type_code", "collection" },
        { "created_at", "2026-05-01T10:00:00Z" }, { "total", "9.00" },
        { "order_status", standing.status }, { "payment_status", "unpaid" } };
    // An order that was not sent lacks the key altogether instead of carrying a null.
    if (standing.sentToKitchen) {
        attributes.insert("kitchen_sent_at", "2026-05-01T10:05:00Z");
    }
    const QJsonObject data { { "id", standing.id }, { "type", "order" },
        { "attributes", attributes },
        { "relationships", QJsonObject { { "cart_items", QJsonObject { { "data", refs } } } } } };
    return QJsonDocument(QJsonObject { { "data", data }, { "included", included } })
        .toJson(QJsonDocument::Compact);
}

// The same cart as the screen holds it.
inline Order cartOf(const QList<Line> &lines, const Standing &standing = {})
{
    // Fills only the id, the statuses, the kitchen time and the lines; the prices, order type and
    // creation time that cartAnswer writes are not set here.
    Order order;
    order.id = standing.id;
    order.orderStatus = EnumValue<OrderStatus>::fromCode(standing.status);
    order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::unpaid);
    if (standing.sentToKitchen) {
        // The same moment as kitchen_sent_at in cartAnswer, so the held cart and the answer agree.
        order.kitchenSentAt = QDateTime(QDate(2026, 5, 1), QTime(10, 5), Qt::UTC);
    }
    QList<CartItem> items;
    for (const Line &line : lines) {
        CartItem item;
        item.id = line.id;
        item.name = "Pizza " + line.id;
        item.quantity = line.quantity;
        if (!line.orderProductId.isEmpty()) {
            OrderProduct product;
            product.id = line.orderProductId;
            product.quantity = line.quantity;
            if (!line.note.isEmpty()) {
                product.note = line.note;
            }
            item.orderProducts = { product };
        }
        items.append(item);
    }
    order.cartItems = items;
    return order;
}

// Gives the quantities in cart order. No order, no item list and an empty list all come out as an
// empty result.
inline QList<qint64> quantitiesOf(const std::optional<Order> &order)
{
    QList<qint64> out;
    if (order && order->cartItems) {
        for (const CartItem &line : *order->cartItems) {
            out.append(line.quantity);
        }
    }
    return out;
}

// Whose cart the screen holds.
enum class Owner {
    ownDraft, // this terminal made it with its first add and has not sent it
    sentDraft, // this terminal's, but already sent to the kitchen
    foreign, // an order opened from elsewhere
};

inline const char *ownerName(Owner owner)
{
    switch (owner) {
    case Owner::ownDraft:
        return "ownDraft";
    case Owner::sentDraft:
        return "sentDraft";
    case Owner::foreign:
        // Leaves the switch for the return below it, so every path yields a name; without a
        // default label the compiler can warn about an enumerator added later.
        break;
    }
    return "foreign";
}

class LinesFixture : public http_test::HttpFixture
{
protected:
    LinesFixture()
    {
        // The client is a member of this fixture, so the destructor has to uninstall it before the
        // members go.
        platform::CrashReportClient::install(&crashReports);
        utils::LoggingHooks hooks;
        // One fixed text for whatever exception arrives lets a test compare toasts with "failed"
        // exactly.
        hooks.staffMessage = [](const std::exception_ptr &) { return QStringLiteral("failed"); };
        hooks.showErrorToast = [this](const QString &text) { toasts.append(text); };
        utils::installLoggingHooks(hooks);
        carts = std::make_shared<CartService>(sharedHttp());
    }
    ~LinesFixture() override
    {
        utils::installLoggingHooks({});
        platform::CrashReportClient::install(nullptr);
    }

    // The screen holds this cart; the own draft mark follows the owner.
    void hold(const QList<Line> &lines, Owner owner = Owner::ownDraft)
    {
        Standing standing;
        // Only a sent draft gets a kitchen time; a foreign order is unsent, so its rows test
        // ownership alone.
        standing.sentToKitchen = owner == Owner::sentDraft;
        // Marking before and after setCart makes the mark stand both during the call and once it
        // returns. For a foreign order nothing is marked, and a mark from an earlier hold is not
        // cleared.
        if (owner != Owner::foreign) {
            chain.setOwnDraftCartId(kCart);
        }
        chain.setCart(cartOf(lines, standing));
        if (owner != Owner::foreign) {
            chain.setOwnDraftCartId(kCart);
        }
    }

    // Notes the reason before any wait, so a test can see the question while guardHeld keeps it
    // open. managerApproves is read after the wait and may still be changed until then.
    QCoro::Task<bool> guard(QString reason)
    {
        reasons.append(reason);
        // Awaiting a Qt signal catches only a later emission, so one that has already finished is
        // passed over.
        if (guardHeld && !guardHeld->finished()) {
            co_await qCoro(guardHeld.get(), &CompletionSignal::done);
        }
        ++guardsAnswered;
        co_return managerApproves;
    }

    // Only records the call and leaves the chain untouched, so a test can check which cart stayed
    // in place.
    QCoro::Task<void> recover(CartReplacedException error, int generation)
    {
        recovered.append({ error.location(), generation });
        co_return;
    }

    CartLineDeps lineDeps()
    {
        CartLineDeps deps;
        deps.cartService = [this] { return carts; };
        // Shared with the code under test, so firing timers from the test runs the callbacks that
        // code has armed.
        deps.timers = timers;
        deps.requireManagerAuth = [this](QString reason) { return guard(std::move(reason)); };
        deps.recoverReplacedCart = [this](CartReplacedException e, int generation) {
            return recover(std::move(e), generation);
        };
        return deps;
    }

    QList<testing_support::RecordedRequest> sent(const QByteArray &method, const QString &path)
    {
        return server.requestsTo(method, path);
    }

    // Lets every request and answer in flight settle.
    void settle()
    {
        // Answers come first, then the work the chain still has queued. No timer is fired here, so
        // taps in their quiet period stay waiting.
        waitUntil([this] { return client->inFlightCount() == 0; });
        awaitTask(chain.drain());
    }

    platform::RecordingCrashReportClient crashReports;
    std::shared_ptr<CartService> carts;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    CartChain chain;
    bool managerApproves = true;
    // Null lets the guard answer at once; an unfinished signal holds it back until the test
    // finishes it.
    std::shared_ptr<CompletionSignal> guardHeld;
    QStringList reasons;
    int guardsAnswered = 0;
    // Location of the error and the chain generation handed over with it, one pair per call of
    // recover.
    QList<std::pair<QString, int>> recovered;
    QStringList toasts;
};

} // namespace lines_test
