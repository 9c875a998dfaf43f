#include "app_entry.h"

#include "main/controller_registry.h"
#include "main/startup.h"
#include "root/production_startup.h"
#include "theme/pos_fonts.h"
#include "theme/pos_theme.h"
#include "utils/host_link.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include "platform/process_teardown.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// Shown when the start-up ends before the root view: one plain sentence, and the same on the
// console for whoever looks after the terminal.
void showStartFailure(QWidget *window, const QString &reason)
{
    std::fprintf(stderr, "pos: the terminal could not start: %s\n", qPrintable(reason));
    if (window == nullptr) {
        return;
    }
    QLayout *layout = window->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(window);
    }
    auto *label
        = new QLabel(QStringLiteral("The terminal could not start.\n%1").arg(reason), window);
    label->setObjectName(QStringLiteral("startupFailure"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

// Everything the application shows: what it built into the host's window and its own windows
// that nobody holds (dialogs). A window with an owner (the customer display's) ends with its owner.
void releaseScreens(const QPointer<QWidget> &window)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != window.data() && top->parent() == nullptr && !platform::isWindowOwned(top)) {
            delete top;
        }
    }
    if (window) {
        const QList<QWidget *> children
            = window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        qDeleteAll(children);
        delete window->layout();
    }
}

QCoro::Task<void> startApplication(QPointer<QWidget> window)
{
    // The steps live until the application quits: work they start keeps using them. They are
    // registered before anything they start, so they are released last.
    static ProductionStartup *steps = [&window] {
        auto *made = new ProductionStartup(window, ProductionStartup::defaultPaths());
        platform::releaseAtQuit([made] { delete made; });
        return made;
    }();
    try {
        co_await app_main::runStartup(*steps, ControllerRegistry::global());
    } catch (const std::exception &e) {
        showStartFailure(window, QString::fromUtf8(e.what()));
    } catch (...) {
        showStartFailure(window, QStringLiteral("an unknown failure"));
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int orvanta_app_main(const PosAppStart *start)
{
    if (start == nullptr || start->window == nullptr) {
        return 1;
    }
    QWidget *window = start->window;
    QStringList arguments;
    for (int i = 0; i < start->argumentCount; ++i) {
        arguments.append(QString::fromUtf8(start->arguments[i]));
    }
    host_link::set(std::move(arguments), start->messenger);
    // When the event loop ends, the screens go first (their ends still reach the services), then
    // everything process-wide that holds Qt resources, all while the application object is there.
    const QPointer<QWidget> shown(window);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [shown] {
        releaseScreens(shown);
        platform::deliverPostedEvents();
        platform::releaseProcessState();
        platform::deliverPostedEvents();
    });
    // Every line from here on is printed (and kept free of secrets) by the one console handler.
    utils::installConsoleHandler();
    // The kit's fonts and look come first so that every screen is built with them.
    if (!PosFonts::load()) {
        qCWarning(
            lcUi, "The design kit's fonts are missing from %s", qPrintable(PosFonts::defaultDir()));
    }
    buildPosTheme().install();
    // The start-up runs on with the event loop; the host shows the window meanwhile.
    auto running = startApplication(window);
    Q_UNUSED(running);
    return 0;
}
