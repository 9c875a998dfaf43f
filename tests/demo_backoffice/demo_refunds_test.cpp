// The demo back office's refunds, through the terminal's own services: its paid orders offer the
// legs staff refund, a negative payment needs a manager's PIN and stays within what is left, and
// a Viva leg starts a refund session on the demo's Viva terminal.
#include "config/app_config.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "pages/payment/refund/model/refund_target.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"
#include "server/order_service.h"
#include "services/viva_refund_service.h"
#include "services/viva_terminal_service.h"

#include "paired_demo_fixture.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include "own_data_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

class DemoRefundsTest : public demo_test::PairedDemoTest
{
protected:
    std::shared_ptr<OrderService> orders() { return container->get<OrderService>(); }
};

// The steps run on one order and each builds on what the last one left: 1200 pence less 500 gives
// 700, then 800 is refused and 700 empties it.
TEST_F(DemoRefundsTest, ACashRefundNeedsAManagersPinAndStaysWithinWhatIsLeft)
{
    const Order cash = awaitTask(orders()->getOrder(QStringLiteral("70")), 10s);
    const RefundResolution legs = refund_target::resolveRefundTargets(cash.orderPayments);
    ASSERT_TRUE(legs.single().has_value());
    // refundable counts pence, while refund takes a decimal amount, so 5.0 below means 500.
    EXPECT_EQ(legs.single()->refundable, 1200);

    try {
        awaitTask(orders()->refund(70, 1, 5.0, std::nullopt, QStringLiteral("5678")), 10s);
        // ADD_FAILURE does not throw, so a refund that goes through is reported and the test
        // carries on, with the figures below then off by 500.
        ADD_FAILURE() << "a staff PIN refunds nothing";
    } catch (const std::exception &e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("Invalid PIN")), -1)
            << e.what();
    }
    const Order part
        = awaitTask(orders()->refund(70, 1, 5.0, std::nullopt, QStringLiteral("1234")), 10s);
    EXPECT_EQ(part.paymentStatus, EnumValue(PaymentStatus::partiallyRefunded));
    EXPECT_EQ(refund_target::resolveRefundTargets(part.orderPayments).single()->refundable, 700);
    // 800 is more than the 700 left. The refusal must leave the leg untouched, or the refund of
    // 7.0 after it could not end in refunded.
    EXPECT_ANY_THROW(
        awaitTask(orders()->refund(70, 1, 8.0, std::nullopt, QStringLiteral("1234")), 10s));
    const Order all
        = awaitTask(orders()->refund(70, 1, 7.0, std::nullopt, QStringLiteral("1234")), 10s);
    EXPECT_EQ(all.paymentStatus, EnumValue(PaymentStatus::refunded));
}

TEST_F(DemoRefundsTest, CardLegsCarryTheirChargeAndAVivaLegStartsATerminalRefund)
{
    const Order card = awaitTask(orders()->getOrder(QStringLiteral("71")), 10s);
    const RefundResolution stripe = refund_target::resolveRefundTargets(card.orderPayments);
    ASSERT_TRUE(stripe.single().has_value());
    EXPECT_TRUE(stripe.single()->isStripe);
    EXPECT_EQ(stripe.single()->chargeId, QStringLiteral("ch_demo_1102"));
    // The charge id read from the leg is handed back with the refund, tying it to the card payment
    // it came from.
    const Order refunded = awaitTask(
        orders()->refund(71, 3, 18.0, stripe.single()->chargeId, QStringLiteral("1234")), 10s);
    // The 18.0 refund covers the whole leg, which is still listed, now with nothing left to
    // refund.
    EXPECT_EQ(refund_target::resolveRefundTargets(refunded.orderPayments).single()->refundable, 0);

    const Order viva = awaitTask(orders()->getOrder(QStringLiteral("72")), 10s);
    const RefundResolution vivaLegs = refund_target::resolveRefundTargets(viva.orderPayments);
    ASSERT_TRUE(vivaLegs.single().has_value());
    EXPECT_TRUE(vivaLegs.single()->isViva);
    const auto refunds = container->get<VivaRefundService>();
    // Unlike the Stripe leg, this one goes through its own service, which answers with a started
    // session and not with a refunded order.
    const VivaRefundStart start
        = awaitTask(refunds->start(QStringLiteral("72"), vivaLegs.single()->chargeId, 5,
                        QStringLiteral("1234"), 1250),
            10s);
    EXPECT_EQ(start.terminalId, QStringLiteral("16009876"));
    const VivaTerminalStatus status
        = awaitTask(container->get<VivaTerminalService>()->getStatus(start.terminalId), 10s);
    // Start and status come from two services, so equal session ids show that the terminal is
    // working on this very refund.
    EXPECT_EQ(status.sessionId, start.sessionId);
    EXPECT_EQ(status.actionStatus, VivaActionStatus::inProgress);
}

} // namespace
