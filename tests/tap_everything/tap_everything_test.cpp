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
    crawl({ [&] { goHome(Home::signIn); }, [&] { return state().home() == Home::signIn; }, 1 });
}

TEST_F(TapEverything, OrderTaking)
{
    // Menu levels and the deal builder are taps deep.
    crawl({ [&] { goHome(Home::orderTaking); },
        [&] { return state().home() == Home::orderTaking && !shown("paymentScreen"); }, 3, 500 });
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
    const auto open = [&] {
        goHome(Home::orderTaking);
        const auto payEnabled = [&] {
            auto *pay = qobject_cast<PosPressable *>(shown("orderPanelPay").data());
            return pay && pay->canPress();
        };
        if (!payEnabled()) {
            addSide();
        }
        ASSERT_TRUE(waitUntil(payEnabled, 5s));
        qobject_cast<PosPressable *>(shown("orderPanelPay").data())->press();
        ASSERT_TRUE(waitUntil([&] { return shown("paymentConfirm") != nullptr; }, 5s));
        settleTaps();
    };
    crawl({ open, [&] { return shown("paymentScreen") != nullptr; }, 3, 500 });
}

TEST_F(TapEverything, OrderHub)
{
    crawl({ [&] { goHome(Home::orderHub); }, [&] { return state().home() == Home::orderHub; }, 3,
        500 });
}

TEST_F(TapEverything, Settings)
{
    crawl({ [&] { goHome(Home::settings); }, [&] { return state().home() == Home::settings; }, 3,
        500 });
}

} // namespace
} // namespace tap_test
