// The printing toast and the print history through the real root view.
#include "root_fixture.h"

#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_store.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"

#include <QTest>

namespace {

using namespace root_test;

// Saves one customer receipt delivery while the till is paired but not yet running, then starts
// the program and follows that delivery from the toast it raises to its row in the print history.
// The order matters: the delivery has to be prepared before startApp, because the toast under test
// reports work left over from before the start.
class RootPrintHistoryTest : public RootViewTest
{
};

TEST_F(RootPrintHistoryTest, SavedOpenCopyRaisesTheToastWhoseActionOpensTheHistory)
{
    pairBeforeStart();
    const auto printer = services().get<PrinterService>();
    PrintDeliveryRequest request;
    request.destination = QStringLiteral("customer");
    request.document = QStringLiteral("Customer");
    request.job = PrintDeliveryStore::newJobId();
    request.order = QStringLiteral("1042");
    request.printerName = QStringLiteral("Customer receipt");
    // The scope is read from the service after pairing, and the prepare task is awaited, so the
    // copy is stored before the root view exists.
    request.scope = printer->deliveryScope();
    awaitTask(printer->prepareDelivery(QByteArrayLiteral("receipt"), request));

    MyApp &root = startApp();
    PosToast *toast = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        toast = root.findChild<PosToast *>();
        return toast && toast->isVisible();
    }));
    EXPECT_EQ(toast->message(),
        "Saved printing needs attention. Check paper, then retry from Print history.");
    auto *action = toast->findChild<QWidget *>(QStringLiteral("toastAction"));
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());

    QWidget *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The row is searched for from the whole window, and counts once it is visible.
        row = root.window()->findChild<QWidget *>(QStringLiteral("printHistoryRow_0"));
        return row && row->isVisible();
    }));
    auto *retry = row->findChild<PosButton *>(QStringLiteral("printHistoryRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), "Retry");
    screenshot(QStringLiteral("print_history_from_toast"));
}

} // namespace
