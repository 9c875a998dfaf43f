// A whole day at the counter, as a newcomer tries it with the demo: the demo back office runs as
// its own program (with its stand-in printers on 127.0.0.1), the terminal's root view runs here
// against it, and the day is walked through the screens' controllers and their named controls.
#include "demo_terminal_fixture.h"

#include "pages/create_order/create_order_page.h"
#include "pages/create_order/state/model/create_order_page_state.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "pages/order_hub/model/order_hub_page_state.h"
#include "pages/order_hub/order_hub_page.h"
#include "pages/shifts/xz_reads_content.h"
#include "server/dto/requests/create_bulk_payment_request.h"
#include "server/order_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/shifts/pos_amount_entry.h"
#include "shared/components/end_shift_dialog.h"
#include "shared/components/opening_drawer_dialog.h"
#include "utils/app_restart_util.h"

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::waitUntil;
using Home = MyAppState::Home;

class DemoDayTest : public demo_test::DemoPrintersTest
{
protected:
    DemoDayTest()
    {
        // Only what the day itself sends reaches the printers.
        pushInterval = QStringLiteral("0");
        callInterval = QStringLiteral("0");
    }

    void SetUp() override
    {
        DemoPrintersTest::SetUp();
        AppRestartHooks hooks = app_main::appRestartHooks();
        hooks.delay = 0ms;
        hooks.closeApplication = [this] { ++restarts; };
        AppRestartUtil::setHooks(hooks);
    }

    void TearDown() override
    {
        DemoPrintersTest::TearDown();
        AppRestartUtil::setHooks(AppRestartHooks::defaults());
    }

    template<typename T = PosPressable> T *shown(const QString &name) const
    {
        for (T *candidate : app->window()->findChildren<T *>(name)) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    template<typename T> T *dialog() const
    {
        for (T *candidate : app->window()->findChildren<T *>()) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    void press(const char *name)
    {
        const QString objectName = QLatin1String(name);
        ASSERT_TRUE(waitUntil(
            [&] {
                PosPressable *p = shown(objectName);
                return p && p->canPress();
            },
            10s))
            << name;
        shown(objectName)->press();
    }

    void typeKeys(PosKeypad *pad, std::initializer_list<const char *> keys)
    {
        ASSERT_NE(pad, nullptr);
        for (const char *key : keys) {
            ASSERT_NE(pad->keyNamed(QString::fromLatin1(key)), nullptr) << key;
            pad->keyNamed(QString::fromLatin1(key))->press();
        }
    }

    // How many jobs the stand-in printer took so far.
    int received(const QString &printer)
    {
        printed += QString::fromLocal8Bit(office.readAllStandardOutput());
        return int(printed.count(QStringLiteral("--- %1 printer received").arg(printer)));
    }

    std::optional<MenuItem> menuItem(const QString &name) const
    {
        auto *page = qobject_cast<CreateOrderPage *>(app->homeScreen());
        if (!page) {
            return std::nullopt;
        }
        for (const MenuItem &item : page->state()->menu()->state().menuItems) {
            if (item.name == name) {
                return item;
            }
        }
        return std::nullopt;
    }

    qint64 cartQuantity()
    {
        qint64 quantity = 0;
        if (state().cart() && state().cart()->cartItems) {
            for (const CartItem &line : *state().cart()->cartItems) {
                quantity += line.quantity;
            }
        }
        return quantity;
    }

    // Taps the order's next step on the hub's tab and waits for the office to have it.
    void advanceOnTrack(
        OrderHubPage *hub, OrderStatusFilterId tab, const QString &id, const QString &wanted)
    {
        QCoro::connect(hub->state().onOrderTypeChange(tab), hub, [] {});
        std::optional<Order> listed;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const Order &order : hub->state().orders()) {
                    if (order.id == id && !hub->state().isLoading()) {
                        listed = order;
                    }
                }
                return listed.has_value();
            },
            10s))
            << "order " << id.toStdString() << " is not on the tab";
        QCoro::connect(hub->state().primaryAction(*listed), hub, [] {});
        ASSERT_TRUE(waitUntil([&] { return statusOnTheOffice(id) == wanted; }, 10s))
            << statusOnTheOffice(id).toStdString();
    }

    int restarts = 0;
};

TEST_F(DemoDayTest, ADayAtTheCounterPrintsWhatTheShopExpects)
{
    MyAppState::Options options;
    options.pairingDelayMs = 50;
    app = std::make_unique<MyApp>(app_main::container(), options);
    app->resize(1280, 800);
    app->show();

    // 1. Pair with the printed code; 2. sign in with the manager's PIN.
    typeInto(&MyAppState::handlePairingPin, printedValue(QStringLiteral("pairing code: (\\S+)")));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 10s));
    typeInto(&MyAppState::handleSignInPin,
        printedValue(QStringLiteral("PIN (\\S+): [^\\n]*\\(manager\\)")));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 10s));

    // 3. Take an order: three Lemonades.
    ASSERT_TRUE(waitUntil([&] { return menuItem(QStringLiteral("Drinks")).has_value(); }, 10s));
    auto *page = qobject_cast<CreateOrderPage *>(app->homeScreen());
    page->state()->menu()->onTileTap(*menuItem(QStringLiteral("Drinks")));
    ASSERT_TRUE(waitUntil([&] { return menuItem(QStringLiteral("Lemonade")).has_value(); }, 10s));
    for (qint64 n = 1; n <= 3; ++n) {
        page->state()->menu()->onTileTap(*menuItem(QStringLiteral("Lemonade")));
        ASSERT_TRUE(waitUntil([&] { return cartQuantity() == n; }, 10s)) << cartQuantity();
    }
    const QString orderId = state().cart()->id;

    // 4. Pay: the till has no shift, so one starts with a £50.00 float.
    press("orderPanelPay");
    OpeningDrawerDialog *floatDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (floatDialog = dialog<OpeningDrawerDialog>()); }, 10s));
    typeKeys(floatDialog->keypad(), { "5", "0", "0", "0" });
    ASSERT_TRUE(waitUntil([&] { return floatDialog->confirmButton()->canPress(); }));
    floatDialog->confirmButton()->press();

    // 5. Take £10 cash for the £7.50.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("paymentConfirm")) != nullptr; }, 10s));
    PosKeypad *pad = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pad = shown<PosKeypad>(QStringLiteral("mainPad"))); }));
    typeKeys(pad, { "1", "0", "0", "0" });
    ASSERT_TRUE(waitUntil([&] {
        auto *change = shown<QLabel>(QStringLiteral("paymentChange"));
        return change && change->text() == QStringLiteral("Change due £2.50");
    }));
    press("paymentConfirm");
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 10s));

    // The customer's receipt, then the drawer's pulse.
    ASSERT_TRUE(officeSaid(QStringLiteral("[cash drawer kick]"))) << printed.toStdString();
    const qsizetype receipt = printed.indexOf(QLatin1String("--- Customer receipt printer"));
    ASSERT_GE(receipt, 0);
    EXPECT_LT(printed.indexOf(QLatin1String("Lemonade"), receipt),
        printed.indexOf(QLatin1String("[cash drawer kick]")));

    // 6. The kitchen's ticket, fired by the live order engine.
    ASSERT_TRUE(officeSaid(QStringLiteral("--- Kitchen printer received")))
        << printed.toStdString();
    const QString kitchen = printed.mid(printed.indexOf(QLatin1String("--- Kitchen printer")));
    EXPECT_TRUE(kitchen.contains(QLatin1String("Lemonade"))) << kitchen.toStdString();
    EXPECT_TRUE(kitchen.contains(orderId)) << kitchen.toStdString();

    // 7. Track: ready to collect, then collected.
    press("headerPrimary");
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderHub; }, 10s));
    auto *hub = qobject_cast<OrderHubPage *>(app->homeScreen());
    ASSERT_NE(hub, nullptr);
    advanceOnTrack(hub, OrderStatusFilterId::pending, orderId, QStringLiteral("readytocollect"));
    advanceOnTrack(hub, OrderStatusFilterId::ready, orderId, QStringLiteral("collected"));

    // Meanwhile money comes in for orders of before the shift: Table 5 pays £31.63 in cash and
    // £21.17 by card, and Jo hands in the £26.00 cash she collected for #2015.
    const auto orders = app_main::container().get<OrderService>();
    awaitTask(orders->pay(75, 1, 31.63), 10s);
    awaitTask(orders->pay(75, 2, 21.17), 10s);
    CreateBulkPaymentRequest collected;
    collected.orderIds = { 115 };
    collected.paymentType = QStringLiteral("cash");
    collected.amount = 26.0;
    awaitTask(orders->createBulkPayment(collected), 10s);

    // 8. Back at the till, the X read, then the Z read that ends the shift with the counted
    // £115.13: the float, the Lemonades' £7.50 and the £57.63 cash taken for earlier orders.
    press("headerPrimary");
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 10s));
    press("headerShift");
    ASSERT_TRUE(
        waitUntil([&] { return shown<XZReadsContent>(QStringLiteral("xzReadsContent")); }, 10s));
    press("shiftPrintXRead");
    ASSERT_TRUE(officeSaid(QStringLiteral("--- END OF X READ ---"))) << printed.toStdString();
    const qsizetype xEnd = printed.lastIndexOf(QLatin1String("--- END OF X READ ---"));
    const qsizetype xStart
        = printed.lastIndexOf(QLatin1String("--- Customer receipt printer received"), xEnd);
    const QString xRead = printed.mid(xStart, xEnd - xStart);
    EXPECT_TRUE(xRead.contains(QRegularExpression(QStringLiteral("Expected Cash: +115\\.13"))))
        << xRead.toStdString();
    EXPECT_TRUE(xRead.contains(QLatin1String("Includes 2 orders"))) << xRead.toStdString();
    press("shiftEndShift");
    EndShiftDialog *z = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (z = dialog<EndShiftDialog>()); }, 10s));
    typeKeys(z->findChild<PosKeypad *>(), { "1", "1", "5", "1", "3" });
    ASSERT_TRUE(waitUntil([&] { return z->state().cashCents() == 11513; }));
    ASSERT_TRUE(
        waitUntil([&] { return z->findChild<PosButton *>(kAmountDialogConfirm)->canPress(); }));
    z->findChild<PosButton *>(kAmountDialogConfirm)->press();
    ASSERT_TRUE(officeSaid(QStringLiteral("Z READ - END OF SHIFT"))) << printed.toStdString();
    ASSERT_TRUE(officeSaid(QStringLiteral("shift 1 ended: counted 115.13, expected cash 115.13")))
        << printed.toStdString();

    // One ticket reached the kitchen for the one order sent.
    EXPECT_EQ(received(QStringLiteral("Kitchen")), 1) << printed.toStdString();
}

} // namespace
