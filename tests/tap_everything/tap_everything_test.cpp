// Every control of every screen, pressed through its own mouse events against the busy demo
// shop while web orders arrive: no tap may crash, trip the sanitizer or make Qt warn about a
// deleted object.
#include "tap_fixture.h"

#include "shared/components/design/pos_pressable.h"
#include "shared/components/menu/pos_menu_tile_view.h"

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
    const auto tile = [&](const QString &title) -> PosMenuTileView * {
        for (auto *candidate : app->findChildren<PosMenuTileView *>()) {
            if (candidate->isVisible() && candidate->tile().title == title) {
                return candidate;
            }
        }
        return nullptr;
    };
    // A product without options, from the menu's first level or its own.
    const auto addSide = [&] {
        if (!tile(QStringLiteral("Garlic bread"))) {
            ASSERT_TRUE(waitUntil([&] { return tile(QStringLiteral("Sides")) != nullptr; }, 5s));
            QTest::mouseClick(tile(QStringLiteral("Sides")), Qt::LeftButton);
            settleTaps();
        }
        ASSERT_TRUE(waitUntil([&] { return tile(QStringLiteral("Garlic bread")) != nullptr; }, 5s));
        QTest::mouseClick(tile(QStringLiteral("Garlic bread")), Qt::LeftButton);
        settleTaps();
    };
    TapScreen screen;
    screen.open = [&] {
        goHome(Home::orderTaking);
        const auto payEnabled = [&] {
            auto *pay = qobject_cast<PosPressable *>(shown(QStringLiteral("orderPanelPay")).data());
            return pay && pay->canPress();
        };
        if (!payEnabled()) {
            addSide();
        }
        ASSERT_TRUE(waitUntil(payEnabled, 5s));
        qobject_cast<PosPressable *>(shown(QStringLiteral("orderPanelPay")).data())->press();
        // Without a shift the drawer is opened first, with its opening amount.
        const auto pressShown = [&](const QString &name) {
            auto *control = qobject_cast<PosPressable *>(shown(name).data());
            ASSERT_NE(control, nullptr) << name.toStdString();
            control->press();
            settleTaps();
        };
        if (waitUntil(
                [&] { return shown(QStringLiteral("openingDrawerDialog")) != nullptr; }, 1s)) {
            pressShown(QStringLiteral("key_5"));
            pressShown(QStringLiteral("amountDialogConfirm"));
        }
        QStringList over;
        ASSERT_TRUE(
            waitUntil([&] { return shown(QStringLiteral("paymentConfirm")) != nullptr; }, 5s))
            << [&] {
                   for (const auto &[key, widget] : controls()) {
                       over << key;
                   }
                   return over.join(QLatin1Char('\n')).toStdString();
               }();
        settleTaps();
    };
    screen.showing = [&] { return shown(QStringLiteral("paymentScreen")) != nullptr; };
    screen.reset = [&] {
        goHome(Home::orderHub);
        screen.open();
    };
    // Each tender, the split modes and what completing the payment shows are taps deep.
    screen.depth = 3;
    crawl(screen);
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
