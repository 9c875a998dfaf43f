/*
 * Raises toasts by the routes the program uses, the error sink, the restart notice and a widget
 * inside a dialog, and checks that staff can see them. The tests look for a visible toast in the
 * widget tree and, on the plain root view, also check its place and that nothing covers it. The
 * last test puts the root view inside a host window, where a dialog is no longer a descendant of
 * the root.
 */
#include "root_fixture.h"

#include "server/app_http_exception.h"
#include "server/error_texts.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"
#include "utils/app_restart_util.h"
#include "utils/logging.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace root_test;

class RootToastsTest : public RootViewTest
{
protected:
    // The restart hooks are static, and a test may have set some that refer to its locals, so the
    // defaults come back first. The host window goes last: it is the Qt parent of the root view,
    // and deleting it earlier would delete a view that app still owns.
    void TearDown() override
    {
        AppRestartUtil::setHooks(AppRestartHooks::defaults());
        RootViewTest::TearDown();
        hostWindow.reset();
    }

    // The toast staff see over the window, if any.
    static PosToast *toastOn(QWidget *window)
    {
        // Searches all levels below the window; a toast that exists but is hidden does not count.
        for (PosToast *toast : window->findChildren<PosToast *>()) {
            if (toast->isVisible()) {
                return toast;
            }
        }
        return nullptr;
    }

    // Floats inside the window, above its bottom edge, over whatever else is there.
    static void expectOnScreen(QWidget *window, PosToast *toast)
    {
        const QRect placed(toast->mapTo(window, QPoint(0, 0)), toast->size());
        EXPECT_TRUE(window->rect().contains(placed));
        // In a window 800 high the toast's top edge must lie below 400.
        EXPECT_GT(placed.top(), window->height() / 2);
        // childAt gives the innermost widget at that point, which may be a label within the toast,
        // so descendants count as the toast too.
        QWidget *onTop = window->childAt(placed.center());
        EXPECT_TRUE(onTop == toast || toast->isAncestorOf(onTop)) << "covered";
    }

    // As the program runs it: the root view filling the host's window.
    MyApp &startInHostWindow()
    {
        hostWindow = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(hostWindow.get());
        layout->setContentsMargins(0, 0, 0, 0);
        MyAppState::Options options;
        options.pairingDelayMs = kPairingDelayMs;
        app = std::make_unique<MyApp>(services(), options, hostWindow.get());
        layout->addWidget(app.get());
        hostWindow->resize(1280, 800);
        hostWindow->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(hostWindow.get()));
        spin();
        return *app;
    }

    std::unique_ptr<QWidget> hostWindow;
};

TEST_F(RootToastsTest, AFailureGivenToTheErrorSinkShowsItsSentenceOnTheRoot)
{
    startApp();
    const auto failure
        = std::make_exception_ptr(ValidationException(QStringLiteral("Table 4 is already open.")));
    // Worked out by the same function the sink's text is compared with, so a new wording does not
    // break the test.
    const QString sentence = posErrorMessage(failure);
    ASSERT_FALSE(sentence.isEmpty());

    utils::logError(failure);
    PosToast *toast = toastOn(app.get());
    ASSERT_NE(toast, nullptr) << "the root view has no toast host";
    EXPECT_EQ(toast->message(), sentence);
    EXPECT_EQ(toast->kind(), PosToastKind::error);
    expectOnScreen(app.get(), toast);
    screenshot(QStringLiteral("error_toast"));

    // Told not to, the sink shows nothing new.
    PosToastHost::of(app.get())->dismiss();
    utils::logError(failure, utils::LogErrorOptions().withoutToast());
    EXPECT_EQ(toastOn(app.get()), nullptr);
}

TEST_F(RootToastsTest, TheNoticeBeforeTheProgramClosesAfterAZReadReachesStaff)
{
    startApp();
    bool closeAsked = false;
    // Starts from the program's own hooks to keep its way of showing the notice. The delay and the
    // closing are replaced so that the test neither waits nor ends its own process.
    AppRestartHooks hooks = app_main::appRestartHooks();
    hooks.delay = 0ms;
    hooks.clearAuthenticationData = {};
    hooks.closeApplication = [&] { closeAsked = true; };
    AppRestartUtil::setHooks(hooks);

    awaitTask(AppRestartUtil::restartAppAfterZRead(config));
    EXPECT_TRUE(closeAsked);
    PosToast *toast = toastOn(app.get());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), AppRestartUtil::kUnsupportedText);
    EXPECT_EQ(toast->kind(), PosToastKind::info);
    expectOnScreen(app.get(), toast);
}

TEST_F(RootToastsTest, AToastRaisedFromADialogOverTheEmbeddedRootIsShown)
{
    startInHostWindow();
    // Both pointers are null until the dialog builds its content, which is what the wait below
    // looks for.
    QPointer<QLabel> content;
    QPointer<PosDialogRoute> route;
    auto dialog = pos_dialog::show(app->homeScreen(), [&](PosDialogRoute *shown) {
        route = shown;
        content = new QLabel(QStringLiteral("Refund"));
        return content.data();
    });
    ASSERT_TRUE(waitUntil([&] { return !content.isNull(); }));
    // The dialog lies on the host's window, beside the root view rather than inside it.
    ASSERT_FALSE(app->isAncestorOf(content));

    PosToast::success(content, QStringLiteral("Refund recorded"));
    PosToast *toast = toastOn(hostWindow.get());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), QStringLiteral("Refund recorded"));
    EXPECT_EQ(toast->window(), hostWindow.get());
    route->close();
    // The builder refers to locals of this test, so the dialog's task is finished before they go.
    awaitTask(std::move(dialog));
}

} // namespace
