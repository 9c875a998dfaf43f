// The demo back office's till shift, through the terminal's own shift service: none is open
// until the terminal opens one, expenses are added to it, and it is ended with the counted cash.
#include "config/app_config.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "server/app_http_exception.h"
#include "server/cart_service.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/requests/create_bulk_payment_request.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"
#include "server/order_service.h"
#include "services/adopted_orders_note.h"
#include "services/shift_figures.h"
#include "services/shift_service.h"

#include "demo_back_office.h"
#include "demo_printers.h"
#include "demo_shifts.h"
#include "paired_demo_fixture.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include "own_data_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

class DemoShiftsTest : public demo_test::PairedDemoTest
{
protected:
    std::shared_ptr<ShiftService> shifts() { return container->get<ShiftService>(); }
};

TEST_F(DemoShiftsTest, AShiftIsOpenedAddedToAndEnded)
{
    EXPECT_FALSE(awaitTask(shifts()->fetchOpenShift(), 10s).has_value());
    const StartShiftRequest start
        = StartShiftRequest::forTerminal(config->terminalDetails()->id, 50.0);
    const Shift opened = awaitTask(shifts()->startShift(start), 10s);
    EXPECT_EQ(opened.openingAmount, 50.0);
    ASSERT_TRUE(opened.cashDrawer.has_value());
    EXPECT_EQ(opened.cashDrawer->expectedCashTotal, std::optional<double>(50.0));

    const std::optional<Shift> open = awaitTask(shifts()->fetchOpenShift(), 10s);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->id, opened.id);

    const Shift withExpense
        = awaitTask(shifts()->addExpense(opened.id, QStringLiteral("Petty cash"), 500), 10s);
    ASSERT_TRUE(withExpense.expenses.has_value());
    ASSERT_EQ(withExpense.expenses->size(), 1);
    EXPECT_EQ(withExpense.expenses->first().description, QStringLiteral("Petty cash"));
    EXPECT_EQ(withExpense.cashDrawer->expectedCashTotal, std::optional<double>(45.0));

    EndShiftRequest end;
    end.closingAmount = 45.0;
    const Shift ended = awaitTask(shifts()->endShift(opened.id, end), 10s);
    EXPECT_TRUE(ended.endTime.has_value());
    EXPECT_FALSE(awaitTask(shifts()->fetchOpenShift(), 10s).has_value());
}

TEST_F(DemoShiftsTest, AStartForAnotherTerminalIsRefused)
{
    StartShiftRequest other;
    other.terminalId = 999;
    other.openingAmount = 10;
    EXPECT_THROW(awaitTask(shifts()->startShift(other), 10s), AppHttpException);
    EXPECT_FALSE(awaitTask(shifts()->fetchOpenShift(), 10s).has_value());
}

// The shift holds the money the till took while it was open, whatever order it is on, and the till
// reads it where its shift screen, X read and Z read look: a cart of this shift paid in cash and
// partly refunded, Table 5 (seated before the shift) paid half in cash and half by card, a
// driver's cash collected for a delivery of before, and an expense. A web order paid online is not
// the till's money, and a shift opened after the Z read starts with none of it.
TEST_F(DemoShiftsTest, TheShiftHoldsTheMoneyTakenWhileItIsOpenWhateverTheOrder)
{
    const auto carts = container->get<CartService>();
    const auto orders = container->get<OrderService>();
    constexpr qint64 kCash = 1;
    constexpr qint64 kCard = 2;
    const Shift opened = awaitTask(
        shifts()->startShift(StartShiftRequest::forTerminal(config->terminalDetails()->id, 50.0)),
        10s);

    AddProductRequest lemonades;
    lemonades.orderType = OrderType::takeAway;
    lemonades.itemId = QStringLiteral("121");
    lemonades.quantity = 3;
    const Order cart = awaitTask(carts->add(std::nullopt, lemonades), 10s);
    awaitTask(orders->confirm(cart.id), 10s);
    const qint64 own = cart.id.toLongLong();
    OrderPaymentExtras tendered;
    tendered.tendered = 10.0;
    tendered.change = 2.5;
    awaitTask(orders->pay(own, kCash, 7.50, tendered), 10s);
    awaitTask(orders->pay(75, kCash, 31.63), 10s); // Table 5, guest 1
    awaitTask(orders->pay(75, kCard, 21.17), 10s); // guest 2
    awaitTask(orders->refund(own, kCash, 2.50, std::nullopt, QStringLiteral("1234")), 10s);
    CreateBulkPaymentRequest collected; // Jo's cash for #2015, handed over before the shift
    collected.orderIds = { 115 };
    collected.paymentType = QStringLiteral("cash");
    collected.amount = 26.0;
    awaitTask(orders->createBulkPayment(collected), 10s);
    awaitTask(shifts()->addExpense(opened.id, QStringLiteral("Petty cash"), 300), 10s);
    office->pushWebOrder();

    const std::optional<Shift> open = awaitTask(shifts()->fetchOpenShift(), 10s);
    ASSERT_TRUE(open && open->salesSummary && open->cashDrawer);
    const SalesSummary &sales = *open->salesSummary;
    EXPECT_EQ(money::fromDecimal(sales.totalSales), std::optional<MinorUnits>(750 + 5280 + 2600));
    EXPECT_EQ(sales.orderCount, 3);
    EXPECT_EQ(money::fromDecimal(sales.refundAmount), std::optional<MinorUnits>(250));
    EXPECT_EQ(sales.refundCount, 1);
    // In the drawer: the float, 7.50 − 2.50 + 31.63 + 26.00 in cash, less the expense.
    EXPECT_EQ(money::fromDecimal(open->cashDrawer->cashSales), std::optional<MinorUnits>(6263));
    EXPECT_EQ(open->cashDrawer->cashTransactionCount, 4);
    EXPECT_EQ(shift_figures::expectedInDrawer(*open), std::optional<MinorUnits>(10963));
    EXPECT_EQ(shift_figures::expectedCard(*open), std::optional<MinorUnits>(2117));
    EXPECT_EQ(adopted_orders_note::adoptedOrdersNote(
                  *open, [](MinorUnits amount) { return QString::number(amount); })
                  .value_or(QStringLiteral("no note"))
                  .toStdString(),
        "Includes 2 orders (5763 cash) taken before this shift opened");

    EndShiftRequest end;
    end.closingAmount = 109.63;
    const Shift ended = awaitTask(shifts()->endShift(opened.id, end), 10s);
    EXPECT_EQ(shift_figures::expectedInDrawer(ended), std::optional<MinorUnits>(10963));
    const Shift next = awaitTask(
        shifts()->startShift(StartShiftRequest::forTerminal(config->terminalDetails()->id, 20.0)),
        10s);
    EXPECT_EQ(money::fromDecimal(next.salesSummary->totalSales), std::optional<MinorUnits>(0));
    EXPECT_EQ(shift_figures::expectedInDrawer(next), std::optional<MinorUnits>(2000));
}

TEST(DemoPrinterText, ThePulseShowsOnTheStandIn)
{
    EXPECT_EQ(demo::DemoPrinters::readableText(QByteArray::fromHex("1b401b70303330")),
        QStringLiteral("[cash drawer kick]"));
}

} // namespace
