/*
 * Signs the root view in and finds and taps menu tiles by title for the tests built on it.
 * signIn() has to come first: tile() and tapTile() search below page(), which is null while
 * another screen is up.
 */
#pragma once

// The root view signed in on the order-taking screen, with the screen's menu tiles at hand.
#include "root_fixture.h"

#include "pages/create_order/create_order_page.h"
#include "shared/components/menu/pos_menu_tile_view.h"

#include <QTest>

namespace root_test {

class OrderTakingInRoot : public RootViewTest
{
protected:
    void signIn()
    {
        signInToOrderTaking();
        // A failed ASSERT here ends signIn() alone; the calling test runs on unless it checks for
        // fatal failures.
        ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }, 5s));
    }

    CreateOrderPage *page() const { return qobject_cast<CreateOrderPage *>(app->homeScreen()); }

    template<typename T = QWidget> T *shown(const QString &name) const
    {
        // Hidden widgets may carry the same name, so the search goes on to a visible one.
        for (T *candidate : app->findChildren<T *>(name)) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    PosMenuTileView *tile(const QString &title) const
    {
        for (auto *candidate : page()->findChildren<PosMenuTileView *>()) {
            if (candidate->isVisible() && candidate->tile().title == title) {
                return candidate;
            }
        }
        return nullptr;
    }

    void tapTile(const QString &title)
    {
        ASSERT_TRUE(waitUntil([&] { return tile(title) != nullptr; }, 5s)) << title.toStdString();
        QTest::mouseClick(tile(title), Qt::LeftButton);
    }
};

} // namespace root_test
