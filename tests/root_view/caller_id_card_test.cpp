// The incoming-call card over the order hub while staff work it: the card appears under the
// finger and must not take the tap aimed at the screen, and the open order's status action stays
// reachable while the card is up.
#include "order_hub_fixture.h"

#include "server/customer_service.h"
#include "server/dto/terminal_details.h"
#include "shared/components/caller_id_popup.h"
#include "shared/controllers/caller_id_controller.h"

namespace hub_root_test {
// Named, not anonymous: the test files share one unity translation unit.
namespace caller_id_card_test {

class CallerCardOverHub : public OrderHubInRoot
{
protected:
    void SetUp() override
    {
        OrderHubInRoot::SetUp();
        // Registered before the root view is built, as the start-up does; no call channel: the
        // calls are handed to the controller as the channel would.
        controller = ControllerRegistry::global().put(std::make_shared<CallerIdController>(
            nullptr, services().get<CustomerService>(), services().get<BroadcastService>()));
        const HubOrder order = hubTakeAway("1", 812);
        serveFirstPage(hubPage({ order }));
        server.on("GET", QStringLiteral("/api/v3/orders/1"),
            FakeResponse::json(hub_documents::hubOrderDocument(order)));
    }

    CallerIdPopupLayer *layer() const { return app->findChild<CallerIdPopupLayer *>(); }

    void ring()
    {
        TerminalDetails on;
        on.callerId = true;
        on.callerIdPopup = true;
        controller->applyTerminalSettings(&on);
        controller->onIncomingCall(
            QStringLiteral("+44 7700 900123"), QStringLiteral("c-1"), CallerIdSource::webSocket);
        ASSERT_TRUE(waitUntil([&] { return layer()->isVisible(); }, 5s));
    }

    // A tap on the window where the finger is, delivered as the window system delivers it: to
    // whatever lies there.
    void tapWindowAt(QPoint at)
    {
        QTest::mouseClick(app->windowHandle(), Qt::LeftButton, {}, at);
        settleApp();
    }

    QRect inWindow(const QWidget *widget) const
    {
        return QRect(widget->mapTo(app.get(), QPoint(0, 0)), widget->size());
    }

    QWidget *panelPrimary() const
    {
        return hub()->detailPanel()->findChild<QWidget *>(QStringLiteral("orderPanelPrimary"));
    }

    std::shared_ptr<CallerIdController> controller;
};

TEST_F(CallerCardOverHub, TakesNoTapUntilItsGuardTimeIsOver)
{
    openHub();
    ASSERT_TRUE(waitUntil([&] { return settled() && !listModel().rows.isEmpty(); }, 5s));
    ring();
    auto *open = layer()->card()->findChild<QWidget *>(QStringLiteral("callerIdOpenCustomer"));
    ASSERT_NE(open, nullptr);
    const QPoint onOpen = inWindow(open).center();

    // Aimed at the hub a moment before the card came: the hub takes it, the card stays.
    tapWindowAt(onOpen);
    EXPECT_TRUE(controller->isPopupVisible());
    EXPECT_EQ(state().home(), MyAppState::Home::orderHub);

    ASSERT_TRUE(waitUntil([&] { return layer()->takesTaps(); }, 5s));
    tapWindowAt(onOpen);
    EXPECT_FALSE(controller->isPopupVisible()) << "the card's own tap, once it is settled";
}

TEST_F(CallerCardOverHub, KeepsItsPlaceAndTheOpenOrdersActionsReachable)
{
    openHub();
    ASSERT_TRUE(waitUntil([&] { return settled() && !listModel().rows.isEmpty(); }, 5s));
    ASSERT_NO_FATAL_FAILURE(openPanel(QStringLiteral("1")));
    ASSERT_TRUE(waitUntil([&] { return panelPrimary() && panelPrimary()->isVisible(); }));
    const QRect before = inWindow(panelPrimary());

    ring();
    settleApp();
    const QRect card = layer()->geometry();
    // Bottom right: 16 from the right edge and 16 above the status bar.
    EXPECT_EQ(card.right() + 1, app->width() - CallerIdPopup::kMargin);
    EXPECT_EQ(card.bottom() + 1, app->height() - 32 - CallerIdPopup::kMargin);
    ASSERT_TRUE(before.intersects(card)) << "the card lies over the panel's action here";
    ASSERT_TRUE(waitUntil([&] { return !inWindow(panelPrimary()).intersects(card); }))
        << "the order's status action is under the card";
    // Pressed where it now is, it is the panel's action that takes the tap, not the card.
    QWidget *hit = app->childAt(inWindow(panelPrimary()).center());
    EXPECT_TRUE(hit == panelPrimary() || panelPrimary()->isAncestorOf(hit));

    controller->closePopup();
    ASSERT_TRUE(waitUntil([&] { return inWindow(panelPrimary()) == before; }))
        << "the panel is laid out as before once the card has gone";
}

} // namespace caller_id_card_test
} // namespace hub_root_test
