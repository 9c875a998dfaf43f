/*
 * Checks the helpers that close the top dialog and show a short message, using a real window with
 * dialogs and a toast host on it. Dialogs are opened as tasks that finish when their dialog
 * closes, so awaiting a task shows which one was popped.
 */
#include "main/globals.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/view_utils.h"

#include "await.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class ViewUtilsTest : public ::testing::Test
{
protected:
    ViewUtilsTest()
    {
        window.resize(800, 600);
        window.show();
    }
    // The navigator is global and one test points it at this window. It is cleared before the
    // window member is destroyed, so no later test finds a dangling pointer.
    ~ViewUtilsTest() override { utils::navigatorKey().currentNavigator = nullptr; }

    QCoro::Task<std::optional<QVariant>> open(const QString &title, QPointer<PosDialogRoute> &route)
    {
        // The builder hands its route out through the caller's QPointer, which turns null by
        // itself once the route is deleted. The caller's pointer must outlive the builder's call.
        return pos_dialog::show(&window, [&route, title](PosDialogRoute *r) {
            route = r;
            return new QLabel(title);
        });
    }

    QWidget window;
};

TEST_F(ViewUtilsTest, SafePopClosesTheTopDialogOnlyAndNeverTheScreen)
{
    QPointer<PosDialogRoute> first;
    QPointer<PosDialogRoute> second;
    auto firstTask = open(QStringLiteral("first"), first);
    auto secondTask = open(QStringLiteral("second"), second);
    ASSERT_TRUE(first && second);

    // Asked from inside the lower dialog, the pop still closes the one on top.
    SafeNavigatorPop::safePop(first->view());
    // A popped dialog ends its task without a value.
    EXPECT_FALSE(testing_support::awaitTask(std::move(secondTask), 2s).has_value());
    EXPECT_TRUE(first->isVisible());

    SafeNavigatorPop::safePop(&window);
    EXPECT_FALSE(testing_support::awaitTask(std::move(firstTask), 2s).has_value());

    // Nothing left to close, and a context that is gone: nothing happens.
    SafeNavigatorPop::safePop(&window);
    SafeNavigatorPop::safePop(nullptr);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ViewUtilsTest, SnackBarNeedsTheRootScreen)
{
    // No navigator is set at this point, and that makes the call throw instead of dropping the
    // message.
    EXPECT_THROW(utils::showSnackBar(QStringLiteral("Saved")), std::runtime_error);

    // The window is the parent and deletes the host.
    auto *host = new PosToastHost(&window);
    utils::navigatorKey().currentNavigator = &window;
    utils::showSnackBar(QStringLiteral("Shift started"));
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->message(), QStringLiteral("Shift started"));
    EXPECT_EQ(host->current()->kind(), PosToastKind::info);
}

} // namespace
