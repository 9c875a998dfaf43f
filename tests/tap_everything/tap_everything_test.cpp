// Every control of every screen, pressed through its own mouse events against the busy demo
// shop while web orders arrive: no tap may crash, trip the sanitizer or make Qt warn about a
// deleted object.
#include "tap_fixture.h"

#include "peripheral/customer_display/payload_listener.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_store.h"
#include "shared/components/design/pos_pressable.h"
#include "utils/app_restart_util.h"

#include "screen_presentation_display.h"

#include <QTest>

namespace tap_test {
namespace {

using Home = MyAppState::Home;
using testing_support::waitUntil;

TEST_F(TapEverything, PinPage)
{
    TapScreen screen = homeScreen(Home::signIn);
    screen.depth = 1;
    screen.reset = screen.open;
    crawl(screen);
}

TEST_F(TapEverything, OrderTaking)
{
    // Menu levels, the deal builder, the customer panel and the order's details are taps deep.
    TapScreen screen = homeScreen(Home::orderTaking);
    screen.showing = [&] {
        return state().home() == Home::orderTaking && !shown(QStringLiteral("paymentScreen"));
    };
    screen.depth = 3;
    crawl(screen);
}

TEST_F(TapEverything, Payment)
{
    TapScreen screen;
    screen.open = [&] { openPayment(); };
    screen.showing = [&] { return shown(QStringLiteral("paymentScreen")) != nullptr; };
    screen.reset = [&] {
        goHome(Home::orderHub);
        screen.open();
    };
    // Each tender, the split modes and what completing the payment shows are taps deep.
    screen.depth = 3;
    crawl(screen);
}

// A screen brought up by taps from order taking: its own controls are where the crawl starts.
const auto kCustomerPanel = [](const QString &key) {
    return key.contains(QLatin1String("posCustomer"))
        || key.contains(QLatin1String("customersList"))
        || key.contains(QLatin1String("pos-customer"));
};

TEST_F(TapEverything, DealBuilder)
{
    TapScreen screen;
    screen.open = [&] {
        goHome(Home::orderTaking);
        // A till reset a tap started lands before the crawl goes on: it takes the menu back to
        // its top, and the deal with it.
        waitUntilRequestsEnd();
        const auto deal = [&] { return tile(QStringLiteral("Pizza night")); };
        const auto building = [&] { return shown(QStringLiteral("dealBuilderView")) != nullptr; };
        for (int attempt = 0; attempt < 3 && !building(); ++attempt) {
            // From the menu's first level or the deals' own.
            menuToFirstLevel();
            if (!waitUntil([&] { return deal() || tile(QStringLiteral("Deals")); }, 5s)) {
                continue;
            }
            // A tap just after the level changed may land while the grid still moves: once more.
            for (int i = 0; i < 3 && !deal(); ++i) {
                if (QWidget *deals = tile(QStringLiteral("Deals"))) {
                    QTest::mouseClick(deals, Qt::LeftButton);
                }
                waitUntil([&] { return deal() != nullptr; }, 2s);
            }
            if (!deal()) {
                continue;
            }
            QTest::mouseClick(deal(), Qt::LeftButton);
            waitUntil(building, 5s);
            settleTaps();
        }
        ASSERT_TRUE(building()) << controlsShown();
    };
    screen.showing = [&] { return shown(QStringLiteral("dealBuilderView")) != nullptr; };
    screen.reset = [&] {
        goHome(Home::orderHub);
        screen.open();
    };
    screen.startsFrom = [](const QString &key) { return key.contains(QLatin1String("deal")); };
    // Every step of the deal, with a product's options inside it.
    screen.depth = 5;
    crawl(screen);
}

TEST_F(TapEverything, CustomerPanel)
{
    TapScreen screen;
    screen.open = [&] {
        goHome(Home::orderTaking);
        // The chip shows for an order type that takes a customer (delivery, the first).
        if (!shown(QStringLiteral("orderPanelCustomerChip"))) {
            auto *modes = shown(QStringLiteral("headerOrderMode")).data();
            ASSERT_NE(modes, nullptr) << controlsShown();
            QTest::mouseClick(
                modes->findChild<QWidget *>(QStringLiteral("segment_0")), Qt::LeftButton);
            settleTaps();
        }
        tapShown(QStringLiteral("orderPanelCustomerChip"));
        waitUntil([&] { return screen.showing(); }, 5s);
    };
    screen.showing = [&] {
        return shown(QStringLiteral("posCustomerView")) != nullptr
            || shown(QStringLiteral("customersList")) != nullptr;
    };
    screen.reset = [&] {
        goHome(Home::orderHub);
        screen.open();
    };
    screen.startsFrom = kCustomerPanel;
    screen.depth = 3;
    crawl(screen);
}

TEST_F(TapEverything, OrderDetails)
{
    // The panel of an order chosen in the hub's list, with its actions and their dialogs.
    TapScreen screen;
    screen.open = [&] {
        goHome(Home::orderHub);
        QPointer<QWidget> row;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (QWidget *w : app->findChildren<QWidget *>()) {
                    if (w->isVisible()
                        && w->objectName().startsWith(QLatin1String("pos-track-row-"))) {
                        row = w;
                        return true;
                    }
                }
                return false;
            },
            10s));
        QTest::mouseClick(row, Qt::LeftButton);
        settleTaps();
        // The chosen order is read before its panel shows.
        waitUntil([&] { return screen.showing(); }, 10s);
    };
    screen.showing = [&] {
        return state().home() == Home::orderHub && shown(QStringLiteral("orderPanel")) != nullptr;
    };
    screen.reset = [&] {
        goHome(Home::orderTaking);
        screen.open();
    };
    screen.startsFrom
        = [](const QString &key) { return key.contains(QLatin1String("orderPanel")); };
    screen.depth = 3;
    crawl(screen);
}

TEST_F(TapEverything, PaymentComplete)
{
    TapScreen screen;
    screen.open = [&] { payInCash(); };
    screen.showing = [&] { return shown(QStringLiteral("paymentCompleteView")) != nullptr; };
    screen.reset = [&] {
        goHome(Home::orderHub);
        screen.open();
    };
    screen.depth = 2;
    crawl(screen);
}

TEST_F(TapEverything, NewOrderThenTrackScheduledAndCreateAtOnce)
{
    // Staff's quick taps after a payment, each as soon as its control shows and before the till's
    // own clearing lands: "New order" on the complete screen, Track, the Scheduled tab, Create.
    // The paid order never comes back on the till as an open cart for Pay to take again.
    const auto tapAtOnce = [&](const QString &name, const QString &label = QString()) {
        QPointer<QWidget> target;
        const auto found = [&] {
            target = nullptr;
            for (QWidget *candidate : app->findChildren<QWidget *>(name)) {
                if (candidate->isVisible()
                    && (label.isEmpty() || candidate->accessibleName() == label)) {
                    target = candidate;
                }
            }
            return target != nullptr;
        };
        ASSERT_TRUE(waitUntil(found, 5s))
            << name.toStdString() << " " << label.toStdString() << " is not on show over:\n"
            << controlsShown();
        QTest::mouseClick(target, Qt::LeftButton);
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(payInCash());
        tapAtOnce(QStringLiteral("paymentSuccessNewOrder"));
        tapAtOnce(QStringLiteral("headerPrimary"), QStringLiteral("Track"));
        tapAtOnce(QStringLiteral("trackTab_scheduled"));
        tapAtOnce(QStringLiteral("headerPrimary"), QStringLiteral("Create"));
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
        waitUntilRequestsEnd();
        settleTaps();
        EXPECT_FALSE(state().cart().has_value());
        auto *pay = qobject_cast<PosPressable *>(shown(QStringLiteral("orderPanelPay")).data());
        EXPECT_TRUE(pay == nullptr || !pay->canPress()) << "Pay offered for the paid order";
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(TapEverything, ShiftReads)
{
    // A Z read ends the shift, signs staff out and closes the program's window, here at once:
    // the crawl opens the window again, signs in, opens a shift and comes back.
    AppRestartHooks restart = app_main::appRestartHooks();
    restart.delay = 0ms;
    restart.closeApplication = [this] { app->close(); };
    AppRestartUtil::setHooks(restart);
    TapScreen screen;
    screen.open = [&] {
        if (!app->isVisible()) {
            app->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
        }
        goHome(Home::orderTaking);
        // Signed in again after a Z read, the chip asks for a manager's PIN; without a shift it
        // opens one first.
        const auto tapShift = [&] {
            tapShown(QStringLiteral("headerShift"));
            if (waitUntil(
                    [&] { return shown(QStringLiteral("managerPinDialog")) != nullptr; }, 500ms)) {
                for (const char *digit : { "key_1", "key_2", "key_3", "key_4" }) {
                    tapShown(QString::fromLatin1(digit));
                }
            }
            answerOpeningDrawer();
        };
        tapShift();
        if (!shown(QStringLiteral("xzReadsContent"))) {
            tapShift();
        }
        ASSERT_TRUE(
            waitUntil([&] { return shown(QStringLiteral("xzReadsContent")) != nullptr; }, 5s))
            << int(state().home()) << " " << app->isVisible() << "\n"
            << controlsShown();
    };
    screen.showing = [&] { return shown(QStringLiteral("xzReadsContent")) != nullptr; };
    screen.reset = [&] {
        goHome(Home::orderHub);
        screen.open();
    };
    screen.startsFrom = [](const QString &key) { return key.contains(QLatin1String("shift")); };
    screen.depth = 3;
    crawl(screen);
}

TEST_F(TapEverything, PrintHistory)
{
    // Copies saved but not printed: rows to retry and to close.
    const auto printers = app_main::container().get<PrinterService>();
    for (const QString &order : { QStringLiteral("1042"), QStringLiteral("1043") }) {
        PrintDeliveryRequest request;
        request.destination = QStringLiteral("customer");
        request.document = QStringLiteral("Customer");
        request.job = PrintDeliveryStore::newJobId();
        request.order = order;
        request.printerName = QStringLiteral("Customer receipt");
        request.scope = printers->deliveryScope();
        testing_support::awaitTask(
            printers->prepareDelivery(QByteArrayLiteral("receipt"), request));
    }
    TapScreen screen;
    screen.open = [&] {
        goHome(Home::settings);
        if (!shown(QStringLiteral("printHistoryButton"))) {
            tapShown(QStringLiteral("settingsRail_printers"));
        }
        tapShown(QStringLiteral("printHistoryButton"));
        // The ledger is read after the dialog shows.
        waitUntil(
            [&] { return screen.showing() && !shown(QStringLiteral("printHistoryLoading")); }, 5s);
    };
    screen.showing = [&] { return shown(QStringLiteral("printHistoryView")) != nullptr; };
    screen.reset = [&] {
        closeOverlays();
        screen.open();
    };
    screen.depth = 3;
    crawl(screen);
}

// The customer display's own window beside the till's (an ordinary window, as when tried by
// hand), fed by what the till sends.
class TapEverythingWithDisplay : public TapEverything
{
protected:
    TapEverythingWithDisplay()
    {
        platform::ScreenPresentationDisplay::Options options;
        options.byHand = true;
        window = std::make_shared<platform::ScreenPresentationDisplay>(
            customer_display::secondaryDisplayMain, std::move(options));
        customerWindow = window;
    }

    bool windowShown() const { return window->window() && window->window()->isVisible(); }

    std::shared_ptr<platform::ScreenPresentationDisplay> window;
};

TEST_F(TapEverythingWithDisplay, CustomerDisplay)
{
    // The payment's tenders and split modes change what the customer sees: the order, the
    // amount being paid, the split, the thanks.
    TapScreen screen;
    screen.open = [&] {
        openPayment();
        ASSERT_TRUE(waitUntil([&] { return windowShown(); }, 5s));
    };
    screen.showing
        = [&] { return shown(QStringLiteral("paymentScreen")) != nullptr && windowShown(); };
    screen.reset = [&] {
        goHome(Home::orderHub);
        screen.open();
    };
    // From the tenders, the methods and the split modes (the digits' part is the payment's own
    // crawl), a tap deep: far enough to book a payment and thank the customer.
    screen.startsFrom = [](const QString &key) {
        return key.contains(QLatin1String("quickKeys")) || key.contains(QLatin1String("methods"))
            || key.contains(QLatin1String("split"));
    };
    crawl(screen);
    EXPECT_TRUE(windowShown());
}

// The order hub in parts that run side by side: the header, the list's bars (every tab, the
// filters and the drivers' view), and the rows with their panel's actions.
const auto kHeader = [](const QString &key) { return key.contains(QLatin1String("posHeader")); };

TEST_F(TapEverything, OrderHubHeader)
{
    TapScreen screen = homeScreen(Home::orderHub);
    screen.startsFrom = kHeader;
    crawl(screen);
}

TEST_F(TapEverything, OrderHubBars)
{
    TapScreen screen = homeScreen(Home::orderHub);
    screen.startsFrom = [](const QString &key) {
        return key.contains(QLatin1String("trackTop"))
            || key.contains(QLatin1String("trackBulkBar"))
            || key.contains(QLatin1String("trackFooter"));
    };
    screen.depth = 3;
    crawl(screen);
}

TEST_F(TapEverything, OrderHubRows)
{
    TapScreen screen = homeScreen(Home::orderHub);
    screen.startsFrom
        = [](const QString &key) { return key.contains(QLatin1String("pos-track-row")); };
    screen.depth = 3;
    crawl(screen);
}

TEST_F(TapEverything, Settings)
{
    // Every tab and its cards.
    TapScreen screen = homeScreen(Home::settings);
    screen.depth = 3;
    crawl(screen);
}

} // namespace
} // namespace tap_test
