#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "pages/create_order/state/model/cart_context_patches.h"
#include "peripheral/escpos/customer_receipt.h"
#include "server/app_http_exception.h"
#include "server/cart_service.h"
#include "server/company_service.h"
#include "server/customer_service.h"
#include "server/deal_service.h"
#include "server/drivers_service.h"
#include "server/dto/cart_item.h"
#include "server/dto/order_product.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/requests/patch_cart_request.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/json/server_document.h"
#include "server/menu_service.h"
#include "server/order_service.h"
#include "server/table_service.h"
#include "server/virtual_brand_service.h"
#include "services/clock_in_out_service.h"
#include "services/shift_service.h"
#include "services/store_service.h"
#include "services/stripe_terminal_reader_service.h"
#include "services/viva_terminal_service.h"
#include "utils/money.h"

#include "demo_printers.h"
#include "paired_demo_fixture.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include "own_data_folder.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

// The seeded documents, fetched over loopback and read by the terminal's own services: a seed
// the terminal cannot read would leave its screen empty in the demo.
class DemoDocumentsTest : public demo_test::PairedDemoTest
{
};

TEST_F(DemoDocumentsTest, EveryScreensDocumentIsReadByTheTerminal)
{
    const Company company = awaitTask(container->get<CompanyService>()->getCompany(), 10s);
    EXPECT_FALSE(company.name.isEmpty());
    const Store store = awaitTask(container->get<StoreService>()->getStore(), 10s);
    EXPECT_FALSE(store.name.isEmpty());

    const QList<Category> categories
        = awaitTask(container->get<MenuService>()->getCategories(), 10s);
    ASSERT_GE(categories.size(), 2);
    EXPECT_TRUE(std::any_of(categories.begin(), categories.end(), [](const Category &c) {
        return c.splitProduct;
    })) << "no category offers half-and-half";

    for (const Category &category : categories) {
        EXPECT_FALSE(
            awaitTask(container->get<MenuService>()->getProductsOrCategories(category.id), 10s)
                .isEmpty())
            << category.name.toStdString();
    }
    const QList<Side> sides
        = awaitTask(container->get<MenuService>()->getProductOptions(false, "101"), 10s);
    ASSERT_EQ(sides.size(), 2);
    EXPECT_TRUE(sides.at(0).productOption.has_value());

    EXPECT_FALSE(awaitTask(container->get<DealService>()->getDeals(), 10s).isEmpty());
    EXPECT_FALSE(awaitTask(container->get<TableService>()->getTableAreas(), 10s).isEmpty());
    EXPECT_GE(awaitTask(container->get<DriversService>()->getDrivers(), 10s).size(), 1);
    const QList<Customer> customers
        = awaitTask(container->get<CustomerService>()->getCustomers("Alex"), 10s);
    ASSERT_FALSE(customers.isEmpty());
    ASSERT_TRUE(customers.first().addresses.has_value());
    EXPECT_FALSE(customers.first().addresses->isEmpty());
    const QList<Order> orders = awaitTask(
        container->get<OrderService>()->getOrders(std::nullopt, OrderStatusFilterId::pending), 10s);
    EXPECT_GE(orders.size(), 3);
    for (const Order &order : orders) {
        EXPECT_TRUE(order.orderStatus && order.orderStatus->isKnown()) << order.id.toStdString();
    }
}

// What the order-taking screen, the payment sheet, the order sources, the brand switch, the staff
// list, the shift check and the menu synchronisation ask for.
TEST_F(DemoDocumentsTest, DealLinesTendersBrandsClockInsShiftsAndMenuVersionAreRead)
{
    const QList<Deal> deals = awaitTask(container->get<DealService>()->getDeals(), 10s);
    ASSERT_FALSE(deals.isEmpty());
    const QList<DealLine> lines
        = awaitTask(container->get<DealService>()->getDealLines(deals.first().id), 10s);
    ASSERT_EQ(lines.size(), 3);
    for (const DealLine &line : lines) {
        EXPECT_FALSE(line.products.isEmpty()) << line.name.toStdString();
    }

    const QList<PaymentMethodDto> tenders
        = awaitTask(container->get<OrderService>()->getPaymentMethods(), 10s);
    QStringList types;
    for (const PaymentMethodDto &tender : tenders) {
        types.append(tender.paymentType);
    }
    EXPECT_EQ(types, QStringList({ "cash", "card", "stripe", "pay_later" }));
    EXPECT_EQ(awaitTask(container->get<OrderService>()->getNoteValues(), 10s).size(), 4);
    const QList<OrderSource> sources
        = awaitTask(container->get<CustomerService>()->getOrderSources(), 10s);
    ASSERT_EQ(sources.size(), 4);
    EXPECT_TRUE(sources.first().orderSourceSetting.has_value());

    EXPECT_EQ(awaitTask(container->get<VirtualBrandService>()->getVirtualBrands(), 10s).size(), 2);
    const QList<ClockInOut> clocked
        = awaitTask(container->get<ClockInOutService>()->getActiveClockInOuts(), 10s);
    ASSERT_EQ(clocked.size(), 1);
    EXPECT_EQ(clocked.first().user.firstName, QStringLiteral("Maria"));

    // No shift is open yet, and the menu's version names every category to fetch.
    EXPECT_FALSE(awaitTask(container->get<ShiftService>()->fetchOpenShift(), 10s).has_value());
    const ApiAnswer answer
        = awaitTask(container->get<HttpService>()->get(ApiPath("menu_changes")), 10s);
    const MenuChanges changes = MenuChanges::fromJson(answer.body());
    EXPECT_TRUE(changes.full);
    EXPECT_EQ(changes.categories.size(), 3);
}

// What the settings screen shows: the terminal's record, the smart readers and the Viva list.
TEST_F(DemoDocumentsTest, TheTerminalRecordAndTheCardTerminalsAreReadByTheSettingsScreen)
{
    const TerminalDetails &terminal = *config->terminalDetails();
    EXPECT_FALSE(terminal.name.value_or(QString()).isEmpty());
    EXPECT_EQ(terminal.kickCashDrawer, true);
    EXPECT_EQ(terminal.trainingMode, false);
    EXPECT_TRUE(terminal.kitchenAutoPrint.has_value());
    EXPECT_TRUE(terminal.kitchenAutoSelect.has_value());
    EXPECT_TRUE(terminal.lastSynced.has_value());

    const auto readers = container->get<StripeTerminalReaderService>();
    for (const bool sync : { true, false }) {
        const QList<TerminalReader> list = awaitTask(readers->getReaders(sync), 10s);
        ASSERT_EQ(list.size(), 2) << sync;
        EXPECT_EQ(list.first().status, QStringLiteral("online"));
        EXPECT_NE(list.last().status, QStringLiteral("online"));
    }
    const auto viva = container->get<VivaTerminalService>();
    const VivaTerminalList stripe = awaitTask(viva->getTerminals(), 10s);
    EXPECT_FALSE(stripe.isViva());
    office->serveCardTerminals(true);
    const VivaTerminalList vivaList = awaitTask(viva->getTerminals(), 10s);
    EXPECT_TRUE(vivaList.isViva());
    ASSERT_EQ(vivaList.terminals.size(), 1);
    EXPECT_FALSE(vivaList.terminals.first().displayName().isEmpty());
}

// Listed and pushed orders can be opened, printed and confirmed; an unknown one is not found.
TEST_F(DemoDocumentsTest, OrdersAreServedOneByOneAndConfirmed)
{
    const auto orders = container->get<OrderService>();
    EXPECT_EQ(awaitTask(orders->getOrder(QStringLiteral("60")), 10s).orderId, 1001);

    office->pushWebOrder();
    const Order receipt = awaitTask(orders->getReceipt(QStringLiteral("web-1")), 10s);
    EXPECT_EQ(receipt.orderId, 9001);
    ASSERT_TRUE(receipt.cartItems.has_value());
    ASSERT_EQ(receipt.cartItems->size(), 1);
    EXPECT_EQ(receipt.orderStatus, OrderStatus::unconfirmed);
    // Confirmed, the order is the kitchen's to prepare.
    const Order confirmed = awaitTask(orders->confirm(QStringLiteral("web-1")), 10s);
    EXPECT_EQ(confirmed.orderStatus, OrderStatus::toPrepare);
    EXPECT_EQ(awaitTask(orders->getOrder(QStringLiteral("web-1")), 10s).orderStatus,
        OrderStatus::toPrepare);

    EXPECT_ANY_THROW(awaitTask(orders->getOrder(QStringLiteral("web-99")), 10s));
}

// Only pairing goes without the key the pairing handed out.
TEST_F(DemoDocumentsTest, RequestsWithoutThePairedKeyAreRefused)
{
    QNetworkAccessManager network;
    const auto status = [&](QNetworkRequest request) {
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(testing_support::waitUntil([&] { return reply->isFinished(); }, 10s));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    QNetworkRequest request(office->baseUrl().resolved(QUrl(QStringLiteral("api/v3/store"))));
    EXPECT_EQ(status(request), 401);
    request.setRawHeader("X-API-Key", "demo-guessed");
    EXPECT_EQ(status(request), 401);
    request.setRawHeader("X-API-Key", office->apiKey().toUtf8());
    EXPECT_EQ(status(request), 200);
}

// The order-taking screen's cart calls, made by the terminal's own cart service against the
// demo: every answer must read as the cart the calls built, priced from the seed.
TEST_F(DemoDocumentsTest, CartCallsBuildACartTheTerminalReads)
{
    const auto carts = container->get<CartService>();
    const auto product = [](const char *id, qint64 quantity) {
        AddProductRequest request;
        request.orderType = OrderType::collection;
        request.itemId = QString::fromLatin1(id);
        request.quantity = quantity;
        return request;
    };
    const auto linesOf = [](const Order &cart) {
        QList<std::pair<QString, qint64>> lines;
        for (const CartItem &item : cart.cartItems.value_or(QList<CartItem>())) {
            lines.append({ item.name, item.quantity });
        }
        return lines;
    };
    using Lines = QList<std::pair<QString, qint64>>;

    const Order created = awaitTask(carts->add(std::nullopt, product("101", 1)), 10s);
    ASSERT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.orderStatus, EnumValue(OrderStatus::cart));
    EXPECT_EQ(linesOf(created), (Lines { { "Margherita", 1 } }));
    EXPECT_DOUBLE_EQ(created.total, 9.50);

    const Order added = awaitTask(carts->add(created.id, product("102", 2)), 10s);
    EXPECT_EQ(added.id, created.id);
    EXPECT_EQ(linesOf(added), (Lines { { "Margherita", 1 }, { "Pepperoni", 2 } }));
    EXPECT_DOUBLE_EQ(added.total, 9.50 + 22.00);
    EXPECT_DOUBLE_EQ(added.subTotal, 9.50 + 22.00);

    UpdateCartItemRequest three;
    three.quantity = 3;
    const Order changed
        = awaitTask(carts->updateItem(created.id, added.cartItems->at(0).id, three), 10s);
    EXPECT_EQ(linesOf(changed), (Lines { { "Margherita", 3 }, { "Pepperoni", 2 } }));
    EXPECT_DOUBLE_EQ(changed.total, 28.50 + 22.00);
    EXPECT_DOUBLE_EQ(changed.cartItems->at(0).price, 28.50);

    const Order removed = awaitTask(
        carts->removeItem(created.id, added.cartItems->at(1).id, RemoveCartItemRequest {}), 10s);
    EXPECT_EQ(linesOf(removed), (Lines { { "Margherita", 3 } }));
    EXPECT_DOUBLE_EQ(removed.total, 28.50);

    const QDateTime due(QDate(2026, 1, 1), QTime(18, 30), Qt::UTC);
    PatchCartRequest patch;
    patch.withOrderType(OrderType::tableOrder)
        .withTableId(QStringLiteral("301"))
        .withCustomerId(QStringLiteral("40"))
        .withDueTime(due)
        .withOrderSourceCode(QStringLiteral("pho"));
    awaitTask(carts->patchCart(created.id, patch), 10s);
    const Order patched = awaitTask(carts->get(created.id), 10s);
    EXPECT_EQ(patched.orderType->known(), OrderType::tableOrder);
    ASSERT_TRUE(patched.table && patched.customer && patched.orderSource && patched.dueTime);
    EXPECT_EQ(patched.table->id, "301");
    EXPECT_EQ(patched.customer->id, "40");
    EXPECT_EQ(patched.orderSource->code, "pho");
    EXPECT_EQ(*patched.dueTime, due);
    EXPECT_EQ(linesOf(patched), (Lines { { "Margherita", 3 } }));

    const Order confirmed = awaitTask(container->get<OrderService>()->confirm(created.id), 10s);
    EXPECT_EQ(confirmed.orderStatus, EnumValue(OrderStatus::toPrepare));
    EXPECT_DOUBLE_EQ(confirmed.total, 28.50);
    // An order to prepare waits under the scheduled tab until it goes to the kitchen.
    const QList<Order> listed = awaitTask(
        container->get<OrderService>()->getOrders(std::nullopt, OrderStatusFilterId::scheduled),
        10s);
    EXPECT_TRUE(std::any_of(
        listed.begin(), listed.end(), [&](const Order &order) { return order.id == created.id; }));

    // A confirmed cart is a cart no more; unknown carts, lines and products are refused.
    EXPECT_THROW(awaitTask(carts->add(created.id, product("101", 1)), 10s), NotFoundException);
    EXPECT_THROW(awaitTask(carts->get(QStringLiteral("no-such-cart")), 10s), NotFoundException);
    const Order other = awaitTask(carts->add(std::nullopt, product("102", 1)), 10s);
    EXPECT_NE(other.id, created.id);
    EXPECT_THROW(awaitTask(carts->updateItem(other.id, QStringLiteral("no-such-line"), three), 10s),
        NotFoundException);
    EXPECT_THROW(awaitTask(carts->add(other.id, product("999", 1)), 10s), ValidationException);
}

// The options screen sends the chosen values by their whole-number ids: the demo prices them into
// the line and names them on it, and a default taken off costs nothing. The line and the cart
// carry what receipts print: the product's name and the order's number.
TEST_F(DemoDocumentsTest, ChosenOptionsArePricedAndNamedOnTheLine)
{
    const auto carts = container->get<CartService>();
    AddProductRequest pepperoni;
    pepperoni.orderType = OrderType::collection;
    pepperoni.itemId = QStringLiteral("102");
    pepperoni.quantity = 2;
    pepperoni.options = { { 13, 1 }, { 12, 2 }, AddProductOptionRequest::removed(14) };

    const Order cart = awaitTask(carts->add(std::nullopt, pepperoni), 10s);
    ASSERT_EQ(cart.cartItems.value_or(QList<CartItem>()).size(), 1);
    const CartItem &line = cart.cartItems->at(0);
    EXPECT_EQ(money::fromDecimal(line.price), 2 * (1100 + 120 + 2 * 80));
    EXPECT_EQ(money::fromDecimal(cart.total), 2 * (1100 + 120 + 2 * 80));
    ASSERT_EQ(line.orderProducts.size(), 1);
    // Receipts and tickets name the product and the order by these.
    EXPECT_EQ(line.orderProducts.at(0).description, QStringLiteral("Pepperoni"));
    EXPECT_EQ(QString::number(cart.orderId), cart.id);
    QStringList named;
    for (const OrderProductOptionValue &value : line.orderProducts.at(0).orderProductOptionValues) {
        named << QStringLiteral("%1 x%2").arg(value.name.value_or(QString())).arg(value.quantity);
    }
    EXPECT_EQ(named, (QStringList { "Extra cheese x1", "Olives x2" }));

    AddProductRequest unknown = pepperoni;
    unknown.options = { { 999, 1 } };
    EXPECT_THROW(awaitTask(carts->add(cart.id, unknown), 10s), ValidationException);
}

} // namespace

namespace {

// A collection cart of one Margherita (£9.50), made through the terminal's own services.
Order margheritaCart(CartService &carts)
{
    AddProductRequest margherita;
    margherita.orderType = OrderType::collection;
    margherita.itemId = QStringLiteral("101");
    margherita.quantity = 1;
    return awaitTask(carts.add(std::nullopt, margherita), 10s);
}

// A cart confirmed and paid through the terminal's own services: each payment lowers what is
// owed, the last marks the order paid, and reading the order again shows it.
TEST_F(DemoDocumentsTest, PaymentsLowerTheBalanceUntilTheOrderIsPaid)
{
    const auto carts = container->get<CartService>();
    const auto orders = container->get<OrderService>();
    const Order cart = margheritaCart(*carts);
    bool numbered = false;
    const qint64 id = cart.id.toLongLong(&numbered);
    ASSERT_TRUE(numbered) << "payments address an order by its number";
    EXPECT_ANY_THROW(awaitTask(orders->pay(id, 1, 1.0), 10s)); // a cart is confirmed first
    awaitTask(orders->confirm(cart.id), 10s);

    const Order part = awaitTask(orders->pay(id, 1, 1.0), 10s);
    EXPECT_NEAR(part.paymentDue.value_or(-1), 8.50, 0.001);
    EXPECT_EQ(part.paymentStatus, EnumValue(PaymentStatus::unpaid));
    ASSERT_TRUE(part.orderPayments.has_value());
    ASSERT_EQ(part.orderPayments->size(), 1);
    ASSERT_TRUE(part.orderPayments->at(0).paymentMethod.has_value());
    EXPECT_EQ(part.orderPayments->at(0).paymentMethod->paymentName, QStringLiteral("Cash"));

    // More than is owed, or an unknown tender, is refused and changes nothing.
    EXPECT_ANY_THROW(awaitTask(orders->pay(id, 1, 9.0), 10s));
    EXPECT_ANY_THROW(awaitTask(orders->pay(id, 99, 1.0), 10s));

    OrderPaymentExtras extras;
    extras.tendered = 10.0;
    extras.change = 1.5;
    const Order paid = awaitTask(orders->pay(id, 1, 8.5, extras), 10s);
    EXPECT_NEAR(paid.paymentDue.value_or(-1), 0.0, 0.001);
    EXPECT_EQ(paid.paymentStatus, EnumValue(PaymentStatus::paid));
    ASSERT_EQ(paid.orderPayments->size(), 2);
    EXPECT_EQ(paid.orderPayments->at(1).tendered, std::optional<double>(10.0));
    EXPECT_EQ(
        awaitTask(orders->getOrder(cart.id), 10s).paymentStatus, EnumValue(PaymentStatus::paid));
}

// With answers to lose, the next payment is booked and its answer cut short, as a connection lost
// after the back office took it: the terminal hears of no answer, the order shows the payment
// once, and the payment after that is answered again.
TEST_F(DemoDocumentsTest, APaymentWhoseAnswerIsLostIsBookedOnce)
{
    const auto carts = container->get<CartService>();
    const auto orders = container->get<OrderService>();
    const Order cart = margheritaCart(*carts);
    awaitTask(orders->confirm(cart.id), 10s);
    office->losePaymentAnswers(1);

    EXPECT_THROW(awaitTask(orders->pay(cart.id.toLongLong(), 1, 9.5), 10s), NetworkException);
    const Order read = awaitTask(orders->getOrder(cart.id), 10s);
    EXPECT_EQ(read.paymentStatus, EnumValue(PaymentStatus::paid));
    EXPECT_EQ(read.orderPayments.value_or(QList<Payment>()).size(), 1);
    // Nothing is owed now: the next payment is refused, with its answer.
    EXPECT_THROW(awaitTask(orders->pay(cart.id.toLongLong(), 1, 1.0), 10s), ValidationException);
}

TEST_F(DemoDocumentsTest, TheDemoTerminalKicksTheCashDrawer)
{
    ASSERT_TRUE(config->terminalDetails());
    EXPECT_EQ(config->terminalDetails()->kickCashDrawer, std::optional<bool>(true));
}

} // namespace

namespace {

// The demo shop's discounts: three templates, manual discounts that change the cart's total, and
// the coupon "WELCOME10" (any other code is taken without a discount).
TEST_F(DemoDocumentsTest, DiscountsAndTheCouponChangeTheCartsTotal)
{
    const Store store = awaitTask(container->get<StoreService>()->getStore(), 10s);
    ASSERT_TRUE(store.discountTemplates.has_value());
    ASSERT_EQ(store.discountTemplates->size(), 3);
    EXPECT_EQ(store.discountTemplates->at(0).name, "Staff 10%");
    EXPECT_EQ(store.discountTemplates->at(1).pricingValue, 2.5);
    EXPECT_TRUE(store.discountTemplates->at(2).pinRequired);

    const auto carts = container->get<CartService>();
    AddProductRequest margherita;
    margherita.orderType = OrderType::collection;
    margherita.itemId = QStringLiteral("101");
    margherita.quantity = 2;
    const Order cart = awaitTask(carts->add(std::nullopt, margherita), 10s);
    EXPECT_DOUBLE_EQ(cart.total, 19.00);

    const auto orders = container->get<OrderService>();
    const Order tenOff = awaitTask(orders->manualDiscount(cart.id,
                                       ManualDiscountRequest()
                                           .withPricingType(QStringLiteral("percentage_off"))
                                           .withPricingValue(QStringLiteral("10"))
                                           .withDescription(QStringLiteral("Staff 10%"))),
        10s);
    EXPECT_DOUBLE_EQ(tenOff.total, 17.10);
    ASSERT_TRUE(tenOff.discounts && tenOff.discounts->size() == 1);
    EXPECT_EQ(tenOff.discounts->at(0).description, "Staff 10%");
    EXPECT_DOUBLE_EQ(tenOff.discounts->at(0).amount, 1.90);
    EXPECT_EQ(tenOff.cartItems.value_or(QList<CartItem>()).size(), 1);
    // The receipt takes the discount off between the subtotal and the total.
    EXPECT_DOUBLE_EQ(tenOff.discount, 1.90);
    const QString receipt = demo::DemoPrinters::readableText(
        escpos::CustomerReceipt().generateBytes(tenOff, 48, std::nullopt));
    EXPECT_TRUE(receipt.contains(QRegularExpression(QStringLiteral("Discount\\s+-1\\.90"))))
        << receipt.toStdString();

    PatchCartRequest welcome;
    welcome.withCoupon(QStringLiteral("welcome10"));
    const Order couponed = awaitTask(carts->patchCart(cart.id, welcome), 10s);
    EXPECT_DOUBLE_EQ(couponed.total, 15.39);
    ASSERT_EQ(couponed.discounts->size(), 2);
    EXPECT_EQ(couponed.discounts->at(1).coupon, "WELCOME10");

    PatchCartRequest other;
    other.withCoupon(QStringLiteral("SAVE5"));
    const Order ignored = awaitTask(carts->patchCart(cart.id, other), 10s);
    EXPECT_EQ(ignored.discounts->size(), 1) << "an unknown code gives no discount";

    const Order removed = awaitTask(orders->removeDiscount(cart.id), 10s);
    EXPECT_DOUBLE_EQ(removed.total, 19.00);
    EXPECT_TRUE(removed.discounts.value_or(QList<Discount>()).isEmpty());
    EXPECT_THROW(awaitTask(orders->manualDiscount(cart.id,
                               ManualDiscountRequest().withPercentageOff().withPricingValue(
                                   QStringLiteral("150.00"))),
                     10s),
        ValidationException);
}

// A customer chosen before the first line: the cart is made empty, takes the customer, and then
// its lines.
TEST_F(DemoDocumentsTest, AnEmptyCartTakesACustomerBeforeItsFirstLine)
{
    const auto carts = container->get<CartService>();
    CreateCartRequest create;
    create.orderTypeCode = QStringLiteral("delivery");
    const Order empty = awaitTask(carts->create(create), 10s);
    ASSERT_FALSE(empty.id.isEmpty());
    EXPECT_EQ(knownValue(empty.orderType), OrderType::delivery);
    EXPECT_TRUE(empty.cartItems.value_or(QList<CartItem>()).isEmpty());

    PatchCartRequest alex;
    alex.withCustomerId(QStringLiteral("40"));
    const Order withCustomer = awaitTask(carts->patchCart(empty.id, alex), 10s);
    ASSERT_TRUE(withCustomer.customer.get());
    EXPECT_EQ(withCustomer.customer.get()->firstName, QStringLiteral("Alex"));

    AddProductRequest margherita;
    margherita.orderType = OrderType::delivery;
    margherita.itemId = QStringLiteral("101");
    margherita.quantity = 1;
    const Order filled = awaitTask(carts->add(empty.id, margherita), 10s);
    EXPECT_EQ(filled.id, empty.id);
    EXPECT_DOUBLE_EQ(filled.total, 9.50);
    ASSERT_TRUE(filled.customer.get());
}

// A delivery for a customer takes the address the till sends with the customer (as the order-taking
// screen sends it) as the order's own: the confirmed order, as the receipt, the dispatch slip and
// the hub read it, goes there. Made a collection, it goes nowhere.
TEST_F(DemoDocumentsTest, ADeliveryKeepsTheAddressTheTillSent)
{
    const auto carts = container->get<CartService>();
    const auto orders = container->get<OrderService>();
    const Customer alex = awaitTask(container->get<CustomerService>()->getCustomer("40"), 10s);
    const Order cart = margheritaCart(*carts);
    const auto patched = [&](OrderType type) {
        return awaitTask(cart_context::setDeliveryOrCollectionTypeAndCustomer(
                             *carts, cart.id, alex, type, std::nullopt, QStringLiteral("pho")),
            10s);
    };
    const auto where = [](const Order &order) {
        return order.address ? QStringList { order.address->line1.value_or(QString()),
            order.address->city.value_or(QString()), order.address->postCode.value_or(QString()) }
                                   .join(QStringLiteral(", "))
                                   .toStdString()
                             : std::string("nowhere");
    };
    const std::string mill = "12 Mill Lane, Demotown, DT1 2AB";
    EXPECT_EQ(where(patched(OrderType::delivery)), mill);
    EXPECT_EQ(where(patched(OrderType::collection)), "nowhere");
    EXPECT_EQ(where(patched(OrderType::delivery)), mill);
    awaitTask(orders->confirm(cart.id), 10s);
    const Order confirmed = awaitTask(orders->getOrder(cart.id), 10s);
    EXPECT_EQ(knownValue(confirmed.orderType), OrderType::delivery);
    EXPECT_EQ(where(confirmed), mill);
}

// The seeded paid orders read with their legs; a refund adds a negative leg and sets the
// payment status, and is refused beyond what the legs still hold.
TEST_F(DemoDocumentsTest, RefundsAddALegAndSetThePaymentStatus)
{
    const auto orders = container->get<OrderService>();
    const Order partly = awaitTask(orders->getOrder(QStringLiteral("66")), 10s);
    EXPECT_EQ(partly.paymentStatus, EnumValue(PaymentStatus::partiallyRefunded));
    ASSERT_EQ(partly.orderPayments.value_or(QList<Payment>()).size(), 3);
    EXPECT_TRUE(partly.orderPayments->at(0).isStripeLeg());
    EXPECT_EQ(partly.orderPayments->at(0).remoteChargeId, QStringLiteral("ch_demo_403"));
    EXPECT_EQ(awaitTask(orders->getReceipt(QStringLiteral("65")), 10s).orderId, 1006);

    const Order first = awaitTask(orders->refund(64, 1, 5.0, std::nullopt, "1234"), 10s);
    EXPECT_EQ(first.paymentStatus, EnumValue(PaymentStatus::partiallyRefunded));
    ASSERT_EQ(first.orderPayments.value_or(QList<Payment>()).size(), 2);
    EXPECT_DOUBLE_EQ(first.orderPayments->at(1).amount, -5.0);
    EXPECT_ANY_THROW(awaitTask(orders->refund(64, 1, 13.51, std::nullopt, "1234"), 10s));
    const Order all = awaitTask(orders->refund(64, 1, 13.5, std::nullopt, "1234"), 10s);
    EXPECT_EQ(all.paymentStatus, EnumValue(PaymentStatus::refunded));
}

} // namespace
