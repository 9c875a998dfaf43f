// What the demo back office keeps and answers as a real one would: its orders add up, the till's
// orders are dated when they are made and go to the kitchen once confirmed, and its key, orders
// and open shift outlast a restart.
#include "demo_back_office.h"
#include "demo_hub.h"

#include "await.h"
#include "temp_dir.h"

#include "office_calls.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;
using namespace office_calls;

class DemoLedgerTest : public testing_support::TempDirTest
{
protected:
    std::unique_ptr<demo::DemoBackOffice> start()
    {
        return std::make_unique<demo::DemoBackOffice>(
            demo::loadDemoSeed(QStringLiteral(POS_DEMO_SEED_DIR)), 0s, tempPath("office"));
    }

    // A till cart of `quantity` Lemonades; its id.
    static QString lemonades(const demo::DemoBackOffice &office, const QString &key, int quantity)
    {
        const Answer cart = call(office, "POST", QStringLiteral("carts/items"), key,
            { { "cart_item",
                { { "product_id", "p_121" }, { "quantity", quantity },
                    { "order_type", "take_away" } } } });
        return QString::fromStdString(cart.body["data"].value("id", std::string()));
    }
};

// Every order on every tab: its lines make its sub-total, the sub-total less its discounts and
// with its charges makes its total, and what is paid and still due make the total too.
TEST_F(DemoLedgerTest, EverySeededOrderAddsUp)
{
    const auto office = start();
    const QString key = pair(*office);
    int orders = 0;
    for (const char *tab : { "scheduled", "pending", "ready", "completed" }) {
        for (int page = 1;; ++page) {
            const Answer list = call(*office, "GET",
                QStringLiteral("orders?status=%1&page=%2").arg(QLatin1String(tab)).arg(page), key);
            ASSERT_EQ(list.status, 200) << tab;
            for (const Doc &order : list.body["data"]) {
                ++orders;
                const Doc &a = order["attributes"];
                const std::string number = std::to_string(a.value("order_id", 0));
                const Doc &included = list.body["included"];
                const std::vector<Doc> lines = related(order, included, "cart_items");
                // A list entry without its lines (a driver's unpaid delivery) shows none.
                const bool listsLines
                    = order.value("relationships", Doc::object()).contains("cart_items");
                if (listsLines) {
                    qint64 sum = 0;
                    for (const Doc &line : lines) {
                        sum += pence(line["attributes"].value("price_total", Doc()));
                    }
                    EXPECT_EQ(sum, pence(a.value("sub_total", Doc()))) << "#" << number;
                }
                qint64 charges = 0;
                for (const Doc &charge : related(order, included, "charges")) {
                    charges += pence(charge["attributes"].value("amount", Doc()));
                }
                const qint64 subTotal = a.contains("sub_total") ? pence(a["sub_total"])
                                                                : pence(a.value("total", Doc()));
                EXPECT_EQ(subTotal - pence(a.value("discount_total", Doc())) + charges,
                    pence(a.value("total", Doc())))
                    << "#" << number;
                qint64 paid = 0;
                for (const Doc &leg : related(order, included, "order_payments")) {
                    const qint64 amount = pence(leg["attributes"].value("amount", Doc()));
                    paid += std::max<qint64>(0, amount);
                }
                EXPECT_TRUE(a.contains("payment_due")) << "#" << number;
                EXPECT_EQ(paid + pence(a.value("payment_due", Doc())), pence(a["total"]))
                    << "#" << number;
                const std::string payment = a.value("payment_status", std::string());
                EXPECT_EQ(payment == "unpaid", paid == 0) << "#" << number << " " << payment;
            }
            if (!list.body.contains("links")) {
                break;
            }
        }
    }
    EXPECT_GE(orders, 20);
}

// A till order is dated when it is made, and once confirmed it is the kitchen's, to be sent now:
// the live order engine fires an order only when it is to be prepared and its send time passed.
TEST_F(DemoLedgerTest, AConfirmedTillOrderIsDatedNowAndDueInTheKitchenNow)
{
    const auto office = start();
    const QString key = pair(*office);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QString id = lemonades(*office, key, 3);
    ASSERT_FALSE(id.isEmpty());
    const Answer confirmed
        = call(*office, "POST", QStringLiteral("orders/%1/confirm").arg(id), key);
    ASSERT_EQ(confirmed.status, 200);
    const Doc &a = confirmed.body["data"]["attributes"];
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    const auto time = [&](const char *name) {
        return QDateTime::fromString(
            QString::fromStdString(a.value(name, std::string())), Qt::ISODate);
    };
    EXPECT_TRUE(time("created_at") >= before && time("created_at") <= after)
        << a.value("created_at", std::string());
    EXPECT_EQ(a.value("order_status", std::string()), "toprepare");
    EXPECT_TRUE(time("kitchen_send_time") >= before && time("kitchen_send_time") <= after)
        << a.value("kitchen_send_time", std::string());
    // Its products go to the terminal's kitchen printer.
    const std::vector<Doc> lines
        = related(confirmed.body["data"], confirmed.body["included"], "cart_items");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<Doc> products
        = related(lines[0], confirmed.body["included"], "order_products");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(related(products[0], confirmed.body["included"], "kitchen_printers").size(), 1u);
}

// Which status and kitchen send time a confirmation gives, by the order's status and due time.
struct TakeInCase
{
    const char *name;
    const char *status;
    std::optional<int> dueInMinutes;
    bool asap;
    const char *wantedStatus;
    std::optional<int> sendInMinutes; // none: no send time set
};

class DemoTakeInTest : public testing::TestWithParam<TakeInCase>
{
};

TEST_P(DemoTakeInTest, SendsAConfirmedOrderToTheKitchenByItsDueTime)
{
    const TakeInCase &c = GetParam();
    const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    Doc order = { { "data", { { "attributes", { { "order_status", c.status } } } } } };
    Doc &a = order["data"]["attributes"];
    if (c.dueInMinutes) {
        a["due_time"] = now.addSecs(60 * *c.dueInMinutes).toString(Qt::ISODate).toStdString();
    }
    if (c.asap) {
        a["due_asap"] = true;
    }
    demo::DemoHub::takeIn(order, now, 20);
    EXPECT_EQ(a.value("order_status", std::string()), c.wantedStatus);
    if (c.sendInMinutes) {
        EXPECT_EQ(a.value("kitchen_send_time", std::string()),
            now.addSecs(60 * *c.sendInMinutes).toString(Qt::ISODate).toStdString());
    } else {
        EXPECT_FALSE(a.contains("kitchen_send_time"));
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, DemoTakeInTest,
    testing::Values(TakeInCase { "CartForNow", "cart", std::nullopt, false, "toprepare", 0 },
        TakeInCase { "PushedAsSoonAsPossible", "unconfirmed", 30, true, "toprepare", 0 },
        TakeInCase { "DueInTwoHours", "pending", 120, false, "toprepare", 100 },
        TakeInCase { "DueSoonerThanItsPrepTime", "cart", 10, false, "toprepare", 0 },
        TakeInCase {
            "AlreadyInTheKitchen", "inkitchen", std::nullopt, false, "inkitchen", std::nullopt },
        TakeInCase {
            "AlreadyCollected", "collected", std::nullopt, false, "collected", std::nullopt }),
    [](const testing::TestParamInfo<TakeInCase> &info) { return std::string(info.param.name); });

// A second start takes up the key the terminal holds, the orders taken, their numbering and the
// open shift; pairing again replaces the key, and the replaced one opens nothing, not even a
// manager's PIN check.
TEST_F(DemoLedgerTest, AStartTakesUpTheKeyOrdersAndShiftOfTheLast)
{
    QString key;
    QString first;
    {
        const auto office = start();
        key = pair(*office);
        ASSERT_FALSE(key.isEmpty());
        first = lemonades(*office, key, 1);
        ASSERT_EQ(
            call(*office, "POST", QStringLiteral("orders/%1/confirm").arg(first), key).status, 200);
        const Answer shift = call(*office, "POST", QStringLiteral("shifts"), key,
            { { "shift",
                { { "terminal_id", office->seed().terminalId.toLongLong() },
                    { "opening_amount", 50.0 } } } });
        ASSERT_EQ(shift.status, 200) << shift.body.dump();
    }
    const auto office = start();
    EXPECT_EQ(office->apiKey(), key);
    const Answer kept = call(*office, "GET", QStringLiteral("orders/%1").arg(first), key);
    ASSERT_EQ(kept.status, 200);
    EXPECT_EQ(kept.body["data"]["attributes"].value("order_status", std::string()), "toprepare");
    const QString second = lemonades(*office, key, 1);
    EXPECT_EQ(second.toLongLong(), first.toLongLong() + 1);
    const Answer shifts = call(*office, "GET", QStringLiteral("shifts"), key);
    EXPECT_EQ(shifts.body.value("shifts", Doc::array()).size(), 1u) << shifts.body.dump();

    const QString next = pair(*office);
    EXPECT_NE(next, key);
    const QString terminal = QStringLiteral("terminals/") + office->seed().terminalId;
    EXPECT_EQ(call(*office, "GET", terminal, key).status, 401);
    EXPECT_EQ(call(*office, "GET", terminal, next).status, 200);
    QString managerPin;
    for (const demo::StaffMember &member : office->seed().staff) {
        if (member.manager) {
            managerPin = member.pin;
        }
    }
    EXPECT_EQ(call(*office, "POST", QStringLiteral("users/sign_in_with_pin"), key,
                  { { "pin", managerPin.toStdString() } })
                  .status,
        401);
    EXPECT_EQ(call(*office, "POST", QStringLiteral("users/sign_in_with_pin"), next,
                  { { "pin", managerPin.toStdString() } })
                  .status,
        200);
}

} // namespace
