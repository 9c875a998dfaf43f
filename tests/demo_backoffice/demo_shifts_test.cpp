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
        = awaitTask(shifts()->addExpense(opened.id, QStringLiteral("Petty cash"), 5.0), 10s);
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

TEST(DemoPrinterText, ThePulseShowsOnTheStandIn)
{
    EXPECT_EQ(demo::DemoPrinters::readableText(QByteArray::fromHex("1b401b70303330")),
        QStringLiteral("[cash drawer kick]"));
}

} // namespace
