// The demo back office's till shift, through the terminal's own shift service: none is open
// until the terminal opens one, expenses are added to it, and it is ended with the counted cash.
#include "config/app_config.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "server/app_http_exception.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"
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

// A refund is a negative leg of its order: the shift counts it among its refunds and its cash
// comes off the drawer's expected cash, as the terminal's shift screen and reads show.
TEST(DemoShiftFigures, ARefundIsCountedAndComesOffTheDrawer)
{
    using Json = nlohmann::json;
    demo::DemoShifts shifts(7);
    ASSERT_EQ(shifts
                  .answer("POST", QStringLiteral("shifts"),
                      R"({"shift":{"terminal_id":7,"opening_amount":"50.00"}})", {})
                  ->status,
        200);
    shifts.orderConfirmed(QStringLiteral("7003"));
    const auto leg = [](const char *id, const char *amount) {
        return Json { { "type", "payment" }, { "id", id },
            { "attributes", { { "amount", amount } } },
            { "relationships",
                { { "payment_method",
                    { { "data", { { "type", "payment_method" }, { "id", "1" } } } } } } } };
    };
    const Json order
        = { { "data", { { "id", "7003" }, { "attributes", { { "total", "5.00" } } } } },
              { "included",
                  Json::array({ leg("p1", "5.00"), leg("p2", "-1.25"),
                      { { "type", "payment_method" }, { "id", "1" },
                          { "attributes", { { "payment_type", "cash" } } } } }) } };
    const Json shift
        = shifts.answer("GET", QStringLiteral("shifts"), {}, { { QStringLiteral("7003"), order } })
              ->body["shifts"][0];
    EXPECT_EQ(shift["sales_summary"]["refund_amount"], Json(1.25));
    EXPECT_EQ(shift["sales_summary"]["refund_count"], 1);
    EXPECT_EQ(shift["cash_drawer"]["cash_sales"], Json(3.75));
    EXPECT_EQ(shift["cash_drawer"]["expected_cash_total"], Json(53.75));
}

TEST(DemoPrinterText, ThePulseShowsOnTheStandIn)
{
    EXPECT_EQ(demo::DemoPrinters::readableText(QByteArray::fromHex("1b401b70303330")),
        QStringLiteral("[cash drawer kick]"));
}

} // namespace
