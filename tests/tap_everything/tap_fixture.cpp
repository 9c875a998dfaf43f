#include "tap_fixture.h"

#include "app_container.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/menu/pos_menu_tile_view.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/view_utils.h"
#include "shared/services/broadcast_service.h"
#include "utils/app_restart_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <iostream>
#include <string>

namespace tap_test {

using testing_support::spin;
using testing_support::waitUntil;

namespace {

platform::RecordingCrashReportClient &recorder()
{
    static platform::RecordingCrashReportClient client;
    return client;
}

bool pressable(const QWidget *w)
{
    if (const auto *p = qobject_cast<const PosPressable *>(w)) {
        return p->canPress();
    }
    if (qobject_cast<const QAbstractButton *>(w)) {
        return true;
    }
    // Kit controls without a clicked signal (a list row, a menu tile) say they are buttons.
    if (const auto *info = dynamic_cast<const PosAccessibleInfo *>(w);
        info && info->posAccessibleRole() == QAccessible::Button) {
        QAccessible::State state;
        info->posAccessibleState(state);
        return !state.disabled;
    }
    const QMetaObject *meta = w->metaObject();
    return meta->indexOfSignal("clicked()") >= 0 || meta->indexOfSignal("clicked(bool)") >= 0;
}

// The control a part belongs to: the part itself or its nearest control ancestor.
const QWidget *controlOf(const QWidget *part)
{
    for (const QWidget *w = part; w; w = w->parentWidget()) {
        if (pressable(w)) {
            return w;
        }
    }
    return nullptr;
}

// A name for the control that survives a rebuild of its screen: its class, object name and
// label, under its nearest named ancestors. Counts in labels ("Pending, 3") change as orders
// arrive, so digits beside letters are left out.
QString keyOf(const QWidget *w)
{
    QString label = w->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w); button && label.isEmpty()) {
        label = button->text();
    }
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    if (w->objectName().contains(digits)) {
        // Named after what it shows (an order's row, a driver's card): its label follows the
        // record's state.
        label.clear();
    } else if (label.contains(letters)) {
        label.replace(digits, QStringLiteral("#"));
    }
    QStringList parts { QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':')
        + w->objectName() + QLatin1Char(':') + label };
    for (const QWidget *p = w->parentWidget(); p && parts.size() < 4; p = p->parentWidget()) {
        if (!p->objectName().isEmpty()) {
            parts.prepend(p->objectName());
        }
    }
    return parts.join(QLatin1Char('/'));
}

// What shows over the screens, the topmost last: dialog routes and sheets, and the barriers of
// pop-overs (a tap on one closes its pop-over).
bool isOverlay(const QObject *o)
{
    return qobject_cast<const PosDialogRoute *>(o)
        || o->objectName().endsWith(QLatin1String("Barrier"));
}

QList<QWidget *> openOverlays()
{
    QList<QWidget *> overlays;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        for (QObject *child : top->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && w->isVisible() && isOverlay(w)) {
                overlays.append(w);
            }
        }
    }
    return overlays;
}

} // namespace

void TapEverything::SetUp()
{
    TempDirTest::SetUp();
    // The menu cache of another test process (another shop) must not answer for the demo's.
    dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", tempPath(QStringLiteral("user-data")).toUtf8());
    app_main::resetProcessStateForTests();
    ControllerRegistry::global().clear();
    platform::CrashReportClient::install(&recorder());
    recorder().clear();
    warnings.emplace();

    printer.emplace();
    office = std::make_unique<demo::DemoBackOffice>(
        demo::loadDemoSeed(QStringLiteral(POS_DEMO_SEED_DIR)), std::chrono::seconds(0));
    prefs = std::make_shared<MemoryPreferencesStore>();
    config = testing_support::configFromAsset(
        tempPath(QStringLiteral("production.json")), office->configAsset(), prefs);
    // Every printer address reaches the stand-in printer on loopback, and discovery sweeps
    // nothing: a tap never reaches a real printer.
    PrinterNetwork printers;
    printers.resolve = [port = printer->port()](const QString &, quint16) {
        return PrinterEndpoint { QStringLiteral("127.0.0.1"), port };
    };
    printers.discoverySubnets = [] { return QStringList(); };
    app_main::CustomerDisplaySetup customerDisplay;
    customerDisplay.window = customerWindow ? customerWindow : display;
    testing_support::installAppContainer(config, printers, customerDisplay);
    ControllerRegistry::global().put(
        std::make_shared<StoreStatusController>(app_main::storeStatusDeps()));
    utils::installLoggingHooks(app_main::appLoggingHooks(ControllerRegistry::global()));
    app_main::fillControllerRegistry(app_main::container(), ControllerRegistry::global());

    const QByteArray answer = office->pairingAnswer();
    const ServerDocument document = ServerDocument::parse(answer);
    testing_support::awaitTask(
        config->registerTerminal(std::make_shared<TerminalDetails>(TerminalDetails::fromJson(
                                     document.resource(), document.included())),
            answer));

    MyAppState::Options options;
    options.exitProcess = [this](int) { ++exitRequests; };
    options.openUrl = [](const QUrl &) { return true; };
    app = std::make_unique<MyApp>(app_main::container(), options);
    app->resize(1280, 800);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    signIn();
}

void TapEverything::TearDown()
{
    app.reset();
    waitUntil([] { return app_main::unfinishedRequests().isEmpty(); });
    spin();
    utils::installLoggingHooks({});
    AppRestartUtil::setHooks(AppRestartHooks::defaults());
    platform::CrashReportClient::install(nullptr);
    app_main::resetProcessStateForTests();
    ControllerRegistry::global().clear();
    office.reset();
    printer.reset();
    if (warnings) {
        const QStringList found = warnings->findings();
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
        warnings.reset();
    }
    qputenv("XDG_DATA_HOME", dataHome);
    TempDirTest::TearDown();
}

void TapEverything::signIn()
{
    ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::signIn; }, 15s))
        << int(state().home());
    const QString pin = QStringLiteral("1234");
    for (qsizetype i = 1; i <= pin.size(); ++i) {
        state().handleSignInPin(pin.left(i));
    }
    // Signed in again, the terminal shows the screen it showed before the lock.
    ASSERT_TRUE(waitUntil(
        [&] {
            return state().home() != MyAppState::Home::signIn
                && state().home() != MyAppState::Home::waitingForSettings;
        },
        10s))
        << state().lastPinError().toStdString();
    settleTaps();
}

void TapEverything::settleTaps()
{
    spin();
    if (!waitUntil([] { return app_main::unfinishedRequests().isEmpty(); }, 1s)
        && qEnvironmentVariableIsSet("POS_TAP_LOG")) {
        for (const QUrl &url : app_main::unfinishedRequests()) {
            std::cout << "[ open     ] " << url.toString().toStdString() << std::endl;
        }
    }
    spin();
}

void TapEverything::waitUntilRequestsEnd()
{
    waitUntil([] { return app_main::unfinishedRequests().isEmpty(); }, 10s);
    spin();
}

void TapEverything::closeOverlays()
{
    for (int i = 0; i < 10; ++i) {
        bool closed = false;
        if (const QList<QWidget *> overlays = openOverlays(); !overlays.isEmpty()) {
            if (qobject_cast<PosDialogRoute *>(overlays.last())) {
                SafeNavigatorPop::safePop(app.get());
            } else {
                const QPointer<QWidget> barrier = overlays.last();
                QTest::mousePress(barrier, Qt::LeftButton, {}, QPoint(1, 1));
                if (barrier) {
                    QTest::mouseRelease(barrier, Qt::LeftButton, {}, QPoint(1, 1));
                }
            }
            closed = true;
        }
        for (QWidget *top : QApplication::topLevelWidgets()) {
            // The customer display's window stays up beside the till's.
            if (top != app.get() && top->isVisible() && top->isWindow()
                && top->objectName() != QLatin1String("customerDisplay")) {
                top->close();
                closed = true;
            }
        }
        if (!closed) {
            return;
        }
        settleTaps();
    }
}

void TapEverything::goHome(MyAppState::Home home)
{
    using Home = MyAppState::Home;
    closeOverlays();
    const auto bus = app_main::container().get<BroadcastService>();
    if (home == Home::signIn) {
        if (state().home() != Home::signIn) {
            bus->broadcast(BroadcastMessage::lock);
            ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
        }
        settleTaps();
        return;
    }
    if (state().home() == Home::pairing) {
        // A tap unpaired the terminal (settings): paired again with the shop's code.
        const QString code = office->seed().pairingCode;
        for (qsizetype i = 1; i <= code.size(); ++i) {
            state().handlePairingPin(code.left(i));
        }
    }
    if (state().home() == Home::signIn || state().home() == Home::pairing
        || state().home() == Home::waitingForSettings) {
        signIn();
    }
    // The bus toggles: a second message would close what the first opened.
    if (state().home() != home && state().home() == Home::settings) {
        bus->broadcast(BroadcastMessage::toggleSettings);
        waitUntil([&] { return state().home() != Home::settings; }, 5s);
    }
    if (state().home() != home && state().home() == Home::orderHub) {
        bus->broadcast(BroadcastMessage::toggleOrderHub);
        waitUntil([&] { return state().home() != Home::orderHub; }, 5s);
    }
    if (state().home() != home && home == Home::orderHub) {
        bus->broadcast(BroadcastMessage::toggleOrderHub);
    }
    if (state().home() != home && home == Home::settings) {
        bus->broadcast(BroadcastMessage::toggleSettings);
    }
    ASSERT_TRUE(waitUntil([&] { return state().home() == home; }, 5s)) << int(state().home());
    settleTaps();
    closeOverlays();
}

TapScreen TapEverything::homeScreen(MyAppState::Home home)
{
    TapScreen screen;
    screen.open = [this, home] { goHome(home); };
    screen.showing = [this, home] { return state().home() == home; };
    screen.reset = [this, home] {
        goHome(home == MyAppState::Home::orderTaking ? MyAppState::Home::orderHub
                                                     : MyAppState::Home::orderTaking);
        goHome(home);
    };
    return screen;
}

QPointer<QWidget> TapEverything::shown(const QString &objectName) const
{
    for (QWidget *candidate : app->findChildren<QWidget *>(objectName)) {
        if (candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

std::string TapEverything::controlsShown() const
{
    QStringList keys;
    for (const auto &[key, widget] : controls()) {
        keys << key;
    }
    return keys.join(QLatin1Char('\n')).toStdString();
}

QPointer<QWidget> TapEverything::tile(const QString &title) const
{
    for (auto *candidate : app->findChildren<PosMenuTileView *>()) {
        if (candidate->isVisible() && candidate->tile().title == title) {
            return candidate;
        }
    }
    return nullptr;
}

void TapEverything::tapShown(const QString &objectName)
{
    ASSERT_TRUE(waitUntil([&] { return shown(objectName) != nullptr; }, 5s))
        << objectName.toStdString() << " is not on show over:\n"
        << controlsShown() << "\n(" << objectName.toStdString() << " is not on show)";
    QTest::mouseClick(shown(objectName), Qt::LeftButton);
    settleTaps();
}

void TapEverything::menuToFirstLevel()
{
    for (int i = 0; i < 3; ++i) {
        QPointer<QWidget> home;
        for (QWidget *crumb : app->findChildren<QWidget *>(QStringLiteral("crumb"))) {
            if (crumb->isVisible() && crumb->accessibleName() == QLatin1String("Home")) {
                home = crumb;
            }
        }
        if (!home) {
            return;
        }
        QTest::mouseClick(home, Qt::LeftButton);
        settleTaps();
    }
}

void TapEverything::answerOpeningDrawer()
{
    if (!waitUntil([&] { return shown(QStringLiteral("openingDrawerDialog")) != nullptr; }, 1s)) {
        return;
    }
    for (const QString &name : { QStringLiteral("key_5"), QStringLiteral("amountDialogConfirm") }) {
        auto *control = qobject_cast<PosPressable *>(shown(name).data());
        ASSERT_NE(control, nullptr) << name.toStdString();
        control->press();
        settleTaps();
    }
}

void TapEverything::openPayment()
{
    goHome(MyAppState::Home::orderTaking);
    const auto payEnabled = [&] {
        auto *pay = qobject_cast<PosPressable *>(shown(QStringLiteral("orderPanelPay")).data());
        return pay && pay->canPress();
    };
    // A till reset a tap started (a cleared order, a new order type) may still be on its way on
    // a busy machine: it lands first, or it would take the menu back to its top under the crawl.
    waitUntilRequestsEnd();
    backToATakeaway();
    // A product without options, from the menu's first level or its own.
    const auto addAProduct = [&] {
        if (!tile(QStringLiteral("Garlic bread"))) {
            // The crawl may have left the menu at another level (a category, a deal).
            menuToFirstLevel();
            if (!waitUntil([&] { return tile(QStringLiteral("Sides")) != nullptr; }, 10s)) {
                return;
            }
            QTest::mouseClick(tile(QStringLiteral("Sides")), Qt::LeftButton);
            settleTaps();
        }
        if (!waitUntil([&] { return tile(QStringLiteral("Garlic bread")) != nullptr; }, 10s)) {
            return;
        }
        QTest::mouseClick(tile(QStringLiteral("Garlic bread")), Qt::LeftButton);
        settleTaps();
        waitUntilRequestsEnd();
    };
    const auto paying = [&] { return shown(QStringLiteral("paymentConfirm")) != nullptr; };
    // A late reset (a tap's cleared order or patch landing after the one awaited above) may empty
    // the cart, move the menu or change the order type, which asks for a customer instead of
    // opening the payment: each attempt adds the product again if the cart lost it, goes back
    // to a takeaway if Pay led elsewhere, and presses Pay again.
    for (int attempt = 0; attempt < 4 && !paying(); ++attempt) {
        // A payment a tap booked shows its complete screen only once its receipt has been tried,
        // which on a slow machine can be after the reset: closed as staff would close it, it
        // takes its paid order off the till, which Pay would not take again.
        closeOverlays();
        for (int add = 0; add < 3 && !payEnabled(); ++add) {
            addAProduct();
        }
        if (!waitUntil(payEnabled, 10s)) {
            continue;
        }
        qobject_cast<PosPressable *>(shown(QStringLiteral("orderPanelPay")).data())->press();
        // Without a shift the drawer is opened first, with its opening amount.
        answerOpeningDrawer();
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        if (!waitUntil(paying, 5s)) {
            backToATakeaway();
        }
    }
    ASSERT_TRUE(paying()) << controlsShown() << "\n(the payment screen did not open)";
    settleTaps();
}

void TapEverything::payInCash()
{
    goHome(MyAppState::Home::orderTaking);
    // The screen closed as any dialog starts a new order only a moment later: a paid order
    // still on the till is cleared first, so Pay opens a fresh one.
    auto *clear = qobject_cast<PosPressable *>(shown(QStringLiteral("orderPanelClear")).data());
    if (clear && clear->canPress()) {
        tapShown(QStringLiteral("orderPanelClear"));
        if (waitUntil([&] { return shown(QStringLiteral("clearOrderConfirm")) != nullptr; }, 1s)) {
            tapShown(QStringLiteral("clearOrderConfirm"));
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                auto *pay
                    = qobject_cast<PosPressable *>(shown(QStringLiteral("orderPanelPay")).data());
                return !pay || !pay->canPress();
            },
            5s));
    }
    openPayment();
    if (testing::Test::HasFatalFailure()) {
        return;
    }
    // Cash, more than is owed.
    for (const char *digit : { "key_5", "key_0", "key_0", "key_0" }) {
        tapShown(QString::fromLatin1(digit));
    }
    tapShown(QStringLiteral("paymentConfirm"));
    ASSERT_TRUE(
        waitUntil([&] { return shown(QStringLiteral("paymentCompleteView")) != nullptr; }, 5s))
        << controlsShown() << "\n(the cash payment did not complete)";
}

void TapEverything::backToATakeaway()
{
    // A tap may have left the till on another order type, its customer form or list over the
    // menu: back to a takeaway, which needs no customer.
    for (const QString &away :
        { QStringLiteral("posCustomerCancel"), QStringLiteral("customersListBack") }) {
        if (shown(away)) {
            QTest::mouseClick(shown(away), Qt::LeftButton);
            settleTaps();
        }
    }
    if (QWidget *modes = app->findChild<QWidget *>(QStringLiteral("headerOrderMode"))) {
        if (QWidget *takeaway = modes->findChild<QWidget *>(QStringLiteral("segment_1"));
            takeaway && takeaway->isVisible()) {
            QTest::mouseClick(takeaway, Qt::LeftButton);
            settleTaps();
            waitUntilRequestsEnd();
        }
    }
}

QList<std::pair<QString, QPointer<QWidget>>> TapEverything::controls() const
{
    // Over a dialog only the dialog's own controls take a tap.
    QList<QWidget *> roots;
    if (const QList<QWidget *> overlays = openOverlays(); !overlays.isEmpty()) {
        roots.append(overlays.last());
    } else {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                roots.append(top);
            }
        }
    }
    QList<std::pair<QString, QPointer<QWidget>>> found;
    QHash<QString, int> seen;
    for (QWidget *root : roots) {
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (!w->isVisible() || !w->isEnabled() || !pressable(w)
                || w->visibleRegion().isEmpty()) {
                continue;
            }
            const QString key = keyOf(w);
            const int n = seen[key]++;
            found.append({ n == 0 ? key : key + QStringLiteral("#%1").arg(n), w });
        }
    }
    return found;
}

void TapEverything::crawl(const TapScreen &screen)
{
    const auto keysShown = [&] {
        QSet<QString> keys;
        for (const auto &[key, widget] : controls()) {
            keys.insert(key);
        }
        return keys;
    };
    // What shows once it stops changing: lists are read off the UI thread and land a little
    // after the network has gone quiet.
    const auto keysNow = [&] {
        QSet<QString> keys = keysShown();
        for (int i = 0; i < 20; ++i) {
            spin(50ms);
            QSet<QString> again = keysShown();
            if (again == keys) {
                break;
            }
            keys = std::move(again);
        }
        return keys;
    };
    const auto bringUp = [&] {
        closeOverlays();
        if (!screen.showing()) {
            screen.open();
        }
        settleTaps();
    };
    bringUp();
    // A read in the background may cover the screen for a moment: the menu read anew puts its
    // loading view over the customer panel until it is in.
    ASSERT_TRUE(waitUntil([&] { return screen.showing(); }, 10s));
    // A list the crawl starts from (the hub's rows) is read from the server: on a busy machine
    // its first page may land well after the network first went quiet.
    if (screen.startsFrom) {
        waitUntil(
            [&] {
                const QSet<QString> shownNow = keysShown();
                return std::any_of(shownNow.cbegin(), shownNow.cend(), screen.startsFrom);
            },
            10s);
    }
    QList<QStringList> queue;
    const QSet<QString> first = keysNow();
    QSet<QString> known = first;
    QSet<QString> gone;
    for (const QString &key : first) {
        if (!screen.startsFrom || screen.startsFrom(key)) {
            queue.append({ key });
        }
    }
    std::sort(queue.begin(), queue.end());
    ASSERT_FALSE(queue.isEmpty());
    int taps = 0;
    while (!queue.isEmpty() && taps < screen.maxTaps) {
        const QStringList keys = queue.takeFirst();
        if (gone.contains(keys.first())) {
            continue;
        }
        bringUp();
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        bool reached = true;
        for (const QString &key : keys) {
            // A screen brought up again reads its lists anew: the control may come a little later.
            QPointer<QWidget> target;
            const auto found = [&] {
                for (const auto &[k, widget] : controls()) {
                    if (k == key) {
                        target = widget;
                    }
                }
                return target != nullptr;
            };
            if (!waitUntil(found, 500ms) && &key == &keys.first()) {
                // The screen shows another of its views (the drivers, another settings tab):
                // it is left and brought up afresh.
                screen.reset();
                settleTaps();
                if (!waitUntil(found, 1s)) {
                    // Gone for good (an order that moved to another tab): so is what it led to.
                    gone.insert(key);
                }
            }
            if (!target) {
                if (qEnvironmentVariableIsSet("POS_TAP_LOG")) {
                    std::cout << "[ missing  ] " << key.toStdString() << std::endl;
                }
                reached = false;
                break;
            }
            path.append(key);
            warnings->setContext(path.join(QStringLiteral(" > ")));
            if (qEnvironmentVariableIsSet("POS_TAP_LOG")) {
                std::cout << "[ tap      ] " << path.join(QStringLiteral(" > ")).toStdString()
                          << std::endl;
            }
            // A control freed while its own press or release is delivered (its handler rebuilt the
            // view under it) is a fault even where nothing crashes without the sanitizer.
            bool delivering = true;
            bool freedWhileDelivering = false;
            QObject watching;
            QObject::connect(target.data(), &QObject::destroyed, &watching,
                [&delivering, &freedWhileDelivering] { freedWhileDelivering = delivering; });
            // The tap lands as a finger's does: on the part under the middle of the control (its
            // text, its icon), which keeps the mouse until it is lifted and hands on what it does
            // not take. A control with another control in its middle is tapped directly.
            const QPoint middle = target->rect().center();
            QPointer<QWidget> finger = target->childAt(middle);
            if (!finger || controlOf(finger) != target.data()) {
                finger = target;
            }
            const QPoint at = finger->mapFrom(target, middle);
            // Named now: the tap may free the part.
            const std::string fingerName = finger->metaObject()->className() + std::string(" ")
                + finger->objectName().toStdString();
            // The kit's controls and buttons tell a tap they heard by their clicked signal; other
            // controls answer in their own ways.
            bool answered = false;
            bool answers = false;
            if (auto *control = qobject_cast<PosPressable *>(target.data())) {
                answers = control->canPress();
                QObject::connect(
                    control, &PosPressable::clicked, &watching, [&answered] { answered = true; });
            } else if (auto *button = qobject_cast<QAbstractButton *>(target.data())) {
                answers = button->isEnabled();
                QObject::connect(
                    button, &QAbstractButton::clicked, &watching, [&answered] { answered = true; });
            }
            QTest::mousePress(finger, Qt::LeftButton, {}, at);
            if (finger) {
                QTest::mouseRelease(finger, Qt::LeftButton, {}, at);
            }
            delivering = false;
            EXPECT_FALSE(freedWhileDelivering) << "freed while its own tap was delivered: "
                                               << path.join(QStringLiteral(" > ")).toStdString();
            EXPECT_TRUE(answered || !answers)
                << "a tap on the middle of it, on " << fingerName
                << ", did not reach it: " << path.join(QStringLiteral(" > ")).toStdString();
            ++taps;
            ++tapCount;
            settleTaps();
            if (tapCount % 10 == 0) {
                office->pushWebOrder();
            }
        }
        path.clear();
        if (!reached || keys.size() >= screen.depth) {
            continue;
        }
        // What the tap brought up on the same screen (a dialog, a panel, a sub-menu) is pressed
        // in its turn; what another screen shows is that screen's own crawl. Judged again once
        // what shows has stopped changing: a screen that closes a moment after the tap (a
        // receipt printed, then the screen gone) would otherwise lend the next screen's controls
        // to this one.
        const auto sameScreen = [&] { return screen.showing() || !openOverlays().isEmpty(); };
        if (!sameScreen()) {
            continue;
        }
        const QSet<QString> now = keysNow();
        if (!sameScreen()) {
            continue;
        }
        if (qEnvironmentVariableIsSet("POS_TAP_LOG")) {
            std::cout << "[ now      ] " << now.size() << " controls, showing " << screen.showing()
                      << std::endl;
        }
        for (const QString &key : now) {
            if (!known.contains(key)) {
                known.insert(key);
                queue.append(keys + QStringList { key });
            }
        }
    }
    std::cout << "[ tapped   ] " << taps << " taps, " << known.size() << " controls, "
              << queue.size() << " left\n";
}

} // namespace tap_test
