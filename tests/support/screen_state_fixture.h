#pragma once

// The whole order-taking screen's state against the fake back office (the cart fixture's
// services, a menu and deals read over loopback, empty till lists) with its UI port recorded.
#include "config/app_config.h"
#include "server/deal_service.h"
#include "server/menu_service.h"
#include "server/order_service.h"

#include "cart_state_fixture.h"
#include "config_asset.h"
#include "recording_order_ui.h"

#include <QTemporaryDir>

namespace cart_state_test {

using testing_support::RecordingOrderUi;

// The till's payment lists, answered at once (both empty).
class EmptyTillLists final : public OrderService
{
public:
    EmptyTillLists()
        : OrderService(nullptr, nullptr)
    { }
    QCoro::Task<QList<PaymentMethodDto>> getPaymentMethods() override { co_return {}; }
    QCoro::Task<QList<NoteValue>> getNoteValues() override { co_return {}; }
};

// A cart `id` holding one line "<id>-l1" of one garlic bread, of the order type given.
inline Order cartWithLine(const QString &id, OrderType type)
{
    Order order = cartNamed(id);
    order.orderType = EnumValue<OrderType>(type);
    order.total = 4.5;
    CartItem line;
    line.id = id + QStringLiteral("-l1");
    line.name = QStringLiteral("Garlic bread");
    line.quantity = 1;
    order.cartItems = QList<CartItem> { line };
    return order;
}

class ScreenStateTest : public CartStateTest
{
protected:
    ScreenStateTest() { openScreen(screenServices()); }
    // The state signals while it is torn down, and it uses `ui`: it must go before this
    // fixture's members do.
    ~ScreenStateTest() override { state.reset(); }

    // The screen's services: the configuration, the cart's services, the menu and deals of the
    // fake back office and the till lists.
    CreateOrderServices screenServices()
    {
        CreateOrderServices services;
        services.config
            = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
                R"({"apiUrl":"https://api.example.test/","useWebSockets":false})");
        services.cart = cartDeps();
        services.menu.menuService
            = [http = sharedHttp()] { return std::make_shared<MenuService>(http); };
        services.menu.dealService
            = [http = sharedHttp()] { return std::make_shared<DealService>(http); };
        services.panel.orders = [orders = std::make_shared<EmptyTillLists>()] {
            return std::static_pointer_cast<OrderService>(orders);
        };
        return services;
    }

    // A new screen state on `services` in place of the one shown, once its answers are in.
    void openScreen(CreateOrderServices services)
    {
        if (state) {
            testing_support::waitUntil([this] { return client->inFlightCount() == 0; });
            state.reset();
        }
        state = std::make_unique<CreateOrderPageState>(std::move(services), ui, std::nullopt);
        watch(*state);
        QObject::connect(
            state.get(), &CreateOrderPageState::panelChanged, [this] { ++panelChanges; });
    }

    QTemporaryDir dir;
    RecordingOrderUi ui;
    int panelChanges = 0;
};

} // namespace cart_state_test
