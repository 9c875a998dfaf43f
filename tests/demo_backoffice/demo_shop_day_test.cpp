// A day in the demo shop as a newcomer meets it on every screen, and it fits together: every order
// is made of the menu's products at the menu's prices, the drivers are out with the hub's own
// orders and collecting from them hands the orders over, the times are the day's, what the header
// and the customer form save is saved, and a second start finds the shop where the first left it,
// at the same address.
#include "demo_back_office.h"

#include "await.h"
#include "temp_dir.h"

#include "office_calls.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using namespace office_calls;

// A listed order with the records its page relates.
struct Listed
{
    Doc order;
    Doc included;
};

struct MenuProduct
{
    qint64 pence = 0;
    std::string category;
};

class DemoShopDay : public testing_support::TempDirTest
{
protected:
    std::unique_ptr<demo::DemoBackOffice> start()
    {
        return std::make_unique<demo::DemoBackOffice>(
            demo::loadDemoSeed(QStringLiteral(POS_DEMO_SEED_DIR)), 0s, tempPath("office"));
    }

    // Every order on the hub's four tabs, page by page.
    static std::vector<Listed> everyOrder(const demo::DemoBackOffice &office, const QString &key)
    {
        std::vector<Listed> all;
        for (const char *tab : { "scheduled", "pending", "ready", "completed" }) {
            for (int page = 1;; ++page) {
                const Answer list = call(office, "GET",
                    QStringLiteral("orders?status=%1&page=%2").arg(QLatin1String(tab)).arg(page),
                    key);
                EXPECT_EQ(list.status, 200) << tab;
                for (const Doc &order : list.body.value("data", Doc::array())) {
                    all.push_back({ order, list.body.value("included", Doc::array()) });
                }
                if (!list.body.contains("links")) {
                    break;
                }
            }
        }
        return all;
    }

    // The menu as the till reads it: each product's price and category name.
    static std::map<qint64, MenuProduct> menu(
        const demo::DemoBackOffice &office, const QString &key)
    {
        const Answer categories = call(office, "GET", QStringLiteral("categories"), key);
        std::map<qint64, MenuProduct> products;
        for (const Doc &product : categories.body["included"]) {
            const std::vector<Doc> category = related(product, categories.body["data"], "category");
            products[product["attributes"]["id"].get<qint64>()]
                = { pence(product["attributes"]["price"]),
                      category.empty() ? std::string()
                                       : category[0]["attributes"].value("name", std::string()) };
        }
        return products;
    }

    static std::string number(const Doc &order)
    {
        return "#" + std::to_string(order["attributes"].value("order_id", 0));
    }

    static std::string attribute(const Answer &answer, const char *key)
    {
        const Doc value = answer.body["data"]["attributes"].value(key, Doc());
        return value.is_string() ? value.get<std::string>() : value.dump();
    }
};

// Seeded, pushed and sat at Table 5: each line is one of the menu's products at its price, filed
// under its category and prepared in the terminal's own kitchen, and the lines make the sub-total.
TEST_F(DemoShopDay, EveryOrderIsMadeOfTheMenusProducts)
{
    const auto office = start();
    const QString key = pair(*office);
    office->pushWebOrder();
    const std::map<qint64, MenuProduct> products = menu(*office, key);
    ASSERT_FALSE(products.empty());
    const Answer terminal
        = call(*office, "GET", QStringLiteral("terminals/") + office->seed().terminalId, key);
    const std::vector<Doc> kitchens = related(
        terminal.body["data"], terminal.body.value("included", Doc::array()), "kitchen_printers");
    ASSERT_EQ(kitchens.size(), 1u);

    const std::vector<Listed> orders = everyOrder(*office, key);
    EXPECT_GE(orders.size(), 30u);
    for (const auto &[order, included] : orders) {
        const std::vector<Doc> lines = related(order, included, "cart_items");
        EXPECT_FALSE(lines.empty()) << number(order) << " has no lines";
        qint64 sum = 0;
        for (const Doc &line : lines) {
            const std::vector<Doc> made = related(line, included, "order_products");
            ASSERT_EQ(made.size(), 1u) << number(order);
            const Doc &a = made[0]["attributes"];
            const auto onMenu = products.find(a.value("product_id", Doc(0)).get<qint64>());
            ASSERT_NE(onMenu, products.end()) << number(order) << " " << a.dump();
            EXPECT_EQ(pence(a["price"]), onMenu->second.pence) << number(order) << " " << a.dump();
            EXPECT_EQ(pence(line["attributes"]["price_total"]),
                onMenu->second.pence * a.value("quantity", Doc(1)).get<qint64>())
                << number(order);
            const std::vector<Doc> product = related(made[0], included, "product");
            ASSERT_EQ(product.size(), 1u) << number(order) << " " << a.dump();
            const std::vector<Doc> category = related(product[0], included, "category");
            ASSERT_EQ(category.size(), 1u) << number(order);
            EXPECT_EQ(
                category[0]["attributes"].value("name", std::string()), onMenu->second.category)
                << number(order);
            const std::vector<Doc> printers = related(made[0], included, "kitchen_printers");
            ASSERT_EQ(printers.size(), 1u) << number(order);
            EXPECT_EQ(printers[0], kitchens[0]) << number(order);
            sum += pence(line["attributes"]["price_total"]);
        }
        EXPECT_EQ(sum, pence(order["attributes"].value("sub_total", Doc()))) << number(order);
    }
}

// Jo's unpaid deliveries are orders the hub lists, each with its customer; collecting the cash
// for those handed over pays them with a cash leg each and leaves her owing only for the one still
// on its way, which stays hers.
TEST_F(DemoShopDay, DriversOweForTheHubsOrdersAndCollectingPaysThem)
{
    const auto office = start();
    const QString key = pair(*office);
    const auto jo = [&] {
        const Answer drivers = call(*office, "GET", QStringLiteral("drivers"), key);
        EXPECT_EQ(drivers.status, 200);
        for (const Doc &d : drivers.body["data"]) {
            if (d["attributes"].value("name", std::string()) == "Jo Brown") {
                const std::vector<Doc> shifts = related(d, drivers.body["included"], "open_shifts");
                EXPECT_EQ(shifts.size(), 1u);
                return Listed { d,
                    shifts.empty()
                        ? Doc::array()
                        : Doc(related(shifts[0], drivers.body["included"], "unpaid_orders")) };
            }
        }
        ADD_FAILURE() << "no Jo Brown among the drivers";
        return Listed {};
    };
    const Listed before = jo();
    ASSERT_FALSE(before.included.empty());
    Doc handedOver = Doc::array();
    qint64 collect = 0;
    qint64 owed = 0;
    for (const Doc &order : before.included) {
        const Answer listed = call(*office, "GET",
            QStringLiteral("orders/%1").arg(QString::fromStdString(order["id"].get<std::string>())),
            key);
        ASSERT_EQ(listed.status, 200) << number(order) << " is not one of the shop's orders";
        const std::vector<Doc> customer
            = related(listed.body["data"], listed.body["included"], "customer");
        ASSERT_EQ(customer.size(), 1u) << number(order);
        EXPECT_FALSE(customer[0]["attributes"].value("first_name", std::string()).empty());
        const qint64 due = pence(listed.body["data"]["attributes"]["payment_due"]);
        owed += due;
        if (attribute(listed, "order_status") == "delivered") {
            handedOver.push_back(std::stoll(order["id"].get<std::string>()));
            collect += due;
        } else {
            EXPECT_EQ(attribute(listed, "order_status"), "ontheway") << number(order);
        }
    }
    EXPECT_EQ(pence(before.order["attributes"]["total_unpaid_deliveries_amount"]), owed);
    ASSERT_FALSE(handedOver.empty());
    ASSERT_LT(collect, owed) << "one of Jo's orders is still on its way";

    const Answer collected = call(*office, "POST", QStringLiteral("orders/bulk_payments"), key,
        { { "orders_payment",
            { { "order_ids", handedOver }, { "amount", double(collect) / 100 },
                { "payment_type", "cash" } } } });
    ASSERT_EQ(collected.status, 200) << collected.body.dump();
    for (const Doc &id : handedOver) {
        const Answer order
            = call(*office, "GET", QStringLiteral("orders/%1").arg(id.get<qint64>()), key);
        EXPECT_EQ(attribute(order, "payment_status"), "paid") << id;
        qint64 paid = 0;
        for (const Doc &leg :
            related(order.body["data"], order.body["included"], "order_payments")) {
            paid += pence(leg["attributes"]["amount"]);
        }
        EXPECT_EQ(paid, pence(order.body["data"]["attributes"]["total"])) << id;
    }
    const Listed after = jo();
    EXPECT_EQ(pence(after.order["attributes"]["total_unpaid_deliveries_amount"]), owed - collect);
    EXPECT_EQ(after.included.size(), before.included.size() - handedOver.size());
    EXPECT_EQ(after.order["attributes"]["deliveries"].value("pending", -1), 1);
}

// The clock-ins are the day's; nothing has been sent to the kitchen ahead of its time; a pushed
// web order is due when its preparation is done, comes from the website and carries the card
// payment it was paid with.
TEST_F(DemoShopDay, TheDaysTimesAndAPushedWebOrderFitTheStart)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto office = start();
    const QString key = pair(*office);
    const auto timeOf = [](const Doc &value) {
        return value.is_string()
            ? QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODate)
            : QDateTime();
    };

    const Answer clockIns = call(*office, "GET", QStringLiteral("clock_in_outs"), key);
    ASSERT_FALSE(clockIns.body.value("clock_in_outs", Doc::array()).empty());
    for (const Doc &entry : clockIns.body["clock_in_outs"]) {
        const QDateTime in = timeOf(entry.value("clock_in_at", Doc()));
        EXPECT_TRUE(in.isValid() && in <= before && in.secsTo(before) < 12 * 3600) << entry.dump();
    }

    const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(60);
    for (const auto &[order, included] : everyOrder(*office, key)) {
        const Doc &a = order["attributes"];
        const std::string status = a.value("order_status", std::string());
        const QDateTime send = timeOf(a.value("kitchen_send_time", Doc()));
        const bool waiting = status == "toprepare" || status == "unconfirmed"
            || status == "unconfirmed_unpaid" || status == "cart";
        EXPECT_TRUE(waiting || !send.isValid() || send <= soon)
            << number(order) << " counts as sent but goes to the kitchen at "
            << send.toString(Qt::ISODate).toStdString();
        EXPECT_LE(timeOf(a.value("created_at", Doc())), soon) << number(order);
    }

    office->pushWebOrder();
    const Answer web = call(*office, "GET", QStringLiteral("orders/web-1"), key);
    ASSERT_EQ(web.status, 200);
    const Doc &a = web.body["data"]["attributes"];
    EXPECT_GT(timeOf(a.value("due_time", Doc())), timeOf(a.value("created_at", Doc())));
    const std::vector<Doc> source = related(web.body["data"], web.body["included"], "order_source");
    ASSERT_EQ(source.size(), 1u);
    EXPECT_EQ(source[0]["attributes"].value("code", std::string()), "web");
    EXPECT_EQ(a.value("payment_status", std::string()), "paid");
    qint64 paid = 0;
    for (const Doc &leg : related(web.body["data"], web.body["included"], "order_payments")) {
        paid += pence(leg["attributes"]["amount"]);
    }
    EXPECT_EQ(paid, pence(a["total"]));
    EXPECT_EQ(pence(a.value("payment_due", Doc("x"))), 0);
}

// What the header changes on the store and what the customer form saves are answered and served
// from then on; a change the store cannot take changes nothing.
TEST_F(DemoShopDay, TheStoresTimesAndACustomersRecordAreSaved)
{
    const auto office = start();
    const QString key = pair(*office);
    const Answer prep = call(
        *office, "PATCH", QStringLiteral("stores"), key, { { "store", { { "prep_time", 25 } } } });
    ASSERT_EQ(prep.status, 200) << prep.body.dump();
    EXPECT_EQ(attribute(prep, "collection_time_eta"), "25");
    EXPECT_EQ(attribute(prep, "delivery_time_eta"), "40");
    const Answer delivery = call(*office, "PATCH", QStringLiteral("stores"), key,
        { { "store", { { "delivery_time_mins", 55 }, { "delivery_temp_disabled", true } } } });
    EXPECT_EQ(attribute(delivery, "delivery_time_eta"), "55");
    EXPECT_EQ(attribute(delivery, "delivery_temp_disabled"), "true");
    EXPECT_EQ(call(*office, "PATCH", QStringLiteral("stores"), key,
                  { { "store", { { "prep_time", "soon" } } } })
                  .status,
        422);
    EXPECT_EQ(
        attribute(call(*office, "GET", QStringLiteral("store"), key), "collection_time_eta"), "25");
    const Answer terminal
        = call(*office, "GET", QStringLiteral("terminals/") + office->seed().terminalId, key);
    for (const Doc &r : terminal.body["included"]) {
        if (r["type"] == "store") {
            EXPECT_EQ(r["attributes"].value("collection_time_eta", 0), 25);
        }
    }

    const Answer saved = call(*office, "PUT", QStringLiteral("customers/40"), key,
        { { "customer", { { "first_name", "Alexandra" }, { "mobile", "07700 900123" } } } });
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    EXPECT_EQ(attribute(saved, "first_name"), "Alexandra");
    EXPECT_EQ(attribute(saved, "last_name"), "Green");
    EXPECT_EQ(attribute(call(*office, "GET", QStringLiteral("customers/40"), key), "first_name"),
        "Alexandra");
    // An order taken on the phone for the customer carries the record as saved, from the source
    // the till names a phone order's.
    const Answer cart = call(*office, "POST", QStringLiteral("carts"), key,
        { { "order", { { "order_type_code", "delivery" } } } });
    ASSERT_EQ(cart.status, 200) << cart.body.dump();
    const Answer forAlex = call(*office, "PATCH",
        QStringLiteral("carts/") + QString::fromStdString(cart.body["data"].value("id", "")), key,
        { { "order", { { "customer_id", "40" }, { "order_source_code", "pho" } } } });
    const std::vector<Doc> customer
        = related(forAlex.body["data"], forAlex.body.value("included", Doc::array()), "customer");
    ASSERT_EQ(forAlex.status, 200) << forAlex.body.dump();
    ASSERT_EQ(customer.size(), 1u) << forAlex.body.dump();
    EXPECT_EQ(customer[0]["attributes"].value("first_name", std::string()), "Alexandra");
    EXPECT_EQ(call(*office, "PUT", QStringLiteral("customers/999"), key,
                  { { "customer", { { "first_name", "Nobody" } } } })
                  .status,
        404);
}

// An order given to a driver and then grouped where no driver is waits for one again.
TEST_F(DemoShopDay, AnAssignedOrderGroupedWithoutADriverWaitsForOneAgain)
{
    const auto office = start();
    const QString key = pair(*office);
    ASSERT_EQ(call(*office, "PUT", QStringLiteral("orders/112"), key,
                  { { "order", { { "order_status", "assigned" }, { "driver_id", 50 } } } })
                  .status,
        200);
    const Answer grouped = call(*office, "POST", QStringLiteral("delivery_groups"), key,
        { { "delivery_group", { { "order_ids", Doc::array({ 112, 111 }) } } } });
    ASSERT_EQ(grouped.status, 201) << grouped.body.dump();
    EXPECT_EQ(attribute(call(*office, "GET", QStringLiteral("orders/112"), key), "order_status"),
        "readytodispatch");
}

// The second start listens where the first did, so the terminal's menu cache (kept for that
// address) stays, and finds the shop as the first left it: statuses, a driver's collection, the
// store's times, a customer's record, the pushed orders and the day's clock-ins.
TEST_F(DemoShopDay, ASecondStartKeepsTheShopAtItsAddress)
{
    QUrl address;
    QString key;
    std::string clockedIn;
    {
        const auto office = start();
        address = office->baseUrl();
        key = pair(*office);
        ASSERT_EQ(call(*office, "PUT", QStringLiteral("orders/101"), key,
                      { { "order", { { "order_status", "readytodispatch" } } } })
                      .status,
            200);
        ASSERT_EQ(call(*office, "PATCH", QStringLiteral("stores"), key,
                      { { "store", { { "prep_time", 25 } } } })
                      .status,
            200);
        ASSERT_EQ(call(*office, "PUT", QStringLiteral("customers/40"), key,
                      { { "customer", { { "first_name", "Alexandra" } } } })
                      .status,
            200);
        ASSERT_EQ(call(*office, "POST", QStringLiteral("orders/bulk_payments"), key,
                      { { "orders_payment",
                          { { "order_ids", Doc::array({ 115 }) }, { "amount", 26.0 },
                              { "payment_type", "cash" } } } })
                      .status,
            200);
        office->pushWebOrder();
        clockedIn = call(*office, "GET", QStringLiteral("clock_in_outs"), key)
                        .body["clock_in_outs"][0]
                        .dump();
    }
    const auto office = start();
    EXPECT_EQ(office->baseUrl(), address);
    const auto status = [&](const char *id) {
        return attribute(call(*office, "GET", QStringLiteral("orders/") + QLatin1String(id), key),
            "order_status");
    };
    EXPECT_EQ(status("101"), "readytodispatch");
    EXPECT_EQ(attribute(call(*office, "GET", QStringLiteral("orders/115"), key), "payment_status"),
        "paid");
    EXPECT_EQ(status("web-1"), "unconfirmed");
    EXPECT_EQ(
        attribute(call(*office, "GET", QStringLiteral("store"), key), "collection_time_eta"), "25");
    EXPECT_EQ(attribute(call(*office, "GET", QStringLiteral("customers/40"), key), "first_name"),
        "Alexandra");
    EXPECT_EQ(
        call(*office, "GET", QStringLiteral("clock_in_outs"), key).body["clock_in_outs"][0].dump(),
        clockedIn);
    const Answer drivers = call(*office, "GET", QStringLiteral("drivers"), key);
    for (const Doc &d : drivers.body["data"]) {
        if (d["attributes"].value("name", std::string()) == "Jo Brown") {
            EXPECT_EQ(pence(d["attributes"]["total_unpaid_deliveries_amount"]), 1600) << d.dump();
        }
    }
}

// An address taken by something else meanwhile gives way to a free one: the shop still opens.
TEST_F(DemoShopDay, AnAddressTakenMeanwhileGivesWayToAFreeOne)
{
    quint16 port = 0;
    QString key;
    {
        const auto office = start();
        port = quint16(office->baseUrl().port());
        key = pair(*office);
    }
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, port));
    const auto office = start();
    EXPECT_NE(office->baseUrl().port(), int(port));
    EXPECT_EQ(call(*office, "GET", QStringLiteral("orders/101"), key).status, 200);
}

} // namespace
