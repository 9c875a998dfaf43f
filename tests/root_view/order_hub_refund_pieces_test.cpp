// Refunds from the order hub inside the running program with this terminal's own refund pieces:
// the refund dialog as the picker, the refund posted with the manager's PIN, the refund receipt
// recorded in print history and the hub's message.
#include "order_hub_fixture.h"

#include "refund_documents.h"

#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_record.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"

#include <QCheckBox>

namespace {

using namespace hub_root_test;

const QString kRefundOrder = QStringLiteral("/api/v3/orders/9120");
const QString kRefundPayments = QStringLiteral("/api/v3/orders/9120/payments");
const QByteArray kRefundManager = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

class OrderHubRefundPieces : public OrderHubInRoot
{
protected:
    template<typename W> W *find(const char *name) const
    {
        return app->findChild<W *>(QString::fromLatin1(name));
    }
    QString toastText() const
    {
        const PosToastHost *host = PosToastHost::of(hub());
        return host && host->current() ? host->current()->message() : QString();
    }
};

TEST_F(OrderHubRefundPieces, ACashRefundGoesThroughTheRefundDialogAndPrintsItsReceipt)
{
    HubOrder listed = hubTakeAway("9120", 812);
    listed.payment = "paid";
    serveFirstPage(hubPage({ listed }));
    const QByteArray document = refund_documents::paidOrder("cash", "Cash", 1, "10.00");
    server.on("GET", kRefundOrder, FakeResponse::json(document));
    server.on("POST", kRefundPayments, FakeResponse::json(document));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    server.on("POST", QStringLiteral("/api/v3/users/sign_in_with_pin"),
        FakeResponse::json(kRefundManager));

    QCoro::connect(hubState().refundAction(hub(), hubState().orders().first()), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() != nullptr; }, 5s));
    for (const QChar digit : QStringLiteral("4826")) {
        app->findChild<ManagerPinDialog *>()->state().onDigit(QString(digit));
    }
    ASSERT_TRUE(waitUntil([&] { return find<QCheckBox>("refundLineTick_0") != nullptr; }, 5s));
    find<QCheckBox>("refundLineTick_0")->click();
    find<PosPressable>("refundLineMinus_0")->press();
    find<PosPressable>("refundConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return find<PosPressable>("confirmRefundConfirm") != nullptr; }));
    find<PosPressable>("confirmRefundConfirm")->press();

    ASSERT_TRUE(
        waitUntil([&] { return !server.requestsTo("POST", kRefundPayments).isEmpty(); }, 5s));
    EXPECT_EQ(server.requestsTo("POST", kRefundPayments).first().body.toStdString(),
        R"({"order_payment":{"amount":-5.0,"payment_method_id":1,"user_pin":"4826"}})");
    ASSERT_TRUE(waitUntil([&] { return toastText().endsWith(u"5.00 recorded"); }, 5s))
        << toastText().toStdString();
    const QList<PrintDeliveryRecord> history
        = awaitTask(services().get<PrinterService>()->getPrintDeliveries());
    const bool recorded = std::any_of(history.begin(), history.end(),
        [](const PrintDeliveryRecord &r) { return r.destination == u"customer:refund"; });
    EXPECT_TRUE(recorded) << "the refund receipt is in print history";
    EXPECT_FALSE(hubState().isRefunding());
}

} // namespace
