#include "demo_terminal_fixture.h"

#include "pages/pin/pin_page.h"
#include "pages/pin/pos_sign_in_view.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/manager_pin_dialog.h"

namespace {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;
using Home = MyAppState::Home;
using demo_test::DemoPrintersTest;
using demo_test::DemoTerminalTest;
using demo_test::kProgram;

// Pairs over the wire with the code, as another till would: the key the demo hands out ("" when
// it answers none).
QString pairOverTheWire(const QString &apiUrl, const QString &code)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(apiUrl).resolved(QUrl(QStringLiteral("api/v3/terminals/verify"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, QStringLiteral(R"({"pin":"%1"})").arg(code).toUtf8()));
    if (!waitUntil([&] { return reply->isFinished(); }, 10s)) {
        return {};
    }
    return QJsonDocument::fromJson(reply->readAll())
        .object()
        .value("data")
        .toObject()
        .value("attributes")
        .toObject()
        .value("api_key")
        .toString();
}

TEST_F(DemoTerminalTest, PairsWithThePrintedCodeAndSignsInWithThePrintedManagerPin)
{
    const QString code = printedValue(QStringLiteral("pairing code: (\\S+)"));
    const QString managerPin = printedValue(QStringLiteral("PIN (\\S+): [^\\n]*\\(manager\\)"));
    ASSERT_FALSE(code.isEmpty()) << printed.toStdString();
    ASSERT_FALSE(managerPin.isEmpty()) << printed.toStdString();

    ASSERT_NO_FATAL_FAILURE(showTill());
    ASSERT_EQ(state().home(), Home::pairing);

    // A code the shop does not know leaves the terminal unpaired.
    typeInto(&MyAppState::handlePairingPin, QStringLiteral("999999"));
    ASSERT_TRUE(waitUntil([&] { return !state().lastPinError().isEmpty(); }, 10s));
    EXPECT_EQ(state().home(), Home::pairing);
    EXPECT_TRUE(config->apiKey().isEmpty());

    typeInto(&MyAppState::handlePairingPin, code);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 10s))
        << state().currentPin().toStdString() << " " << int(state().home()) << " "
        << QString::fromLocal8Bit(office.readAllStandardError()).toStdString();
    EXPECT_TRUE(config->apiKey().startsWith(QLatin1String("demo-")));
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/demo_backoffice");
    QDir().mkpath(dir);
    testing_support::settledPicture(app.get()).save(dir + QStringLiteral("/sign_in.png"));

    typeInto(&MyAppState::handleSignInPin, managerPin);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 10s));
    ASSERT_NE(config->user(), nullptr);
    EXPECT_TRUE(config->user()->isManager);
    testing_support::settledPicture(app.get()).save(dir + QStringLiteral("/signed_in.png"));
}

// Another till pairs with the shop's code: the demo refuses this till's key from then on, a
// manager's PIN check included, as a real back office does. The till is not stuck: "Pair again"
// cannot have the PIN checked with the refused key, so it goes on to pairing, where the printed
// code pairs it again.
TEST_F(DemoTerminalTest, ATillWhoseKeyWasReplacedPairsAgainWithThePrintedCode)
{
    const QString code = printedValue(QStringLiteral("pairing code: (\\S+)"));
    const QString managerPin = printedValue(QStringLiteral("PIN (\\S+): [^\\n]*\\(manager\\)"));
    ASSERT_FALSE(code.isEmpty()) << printed.toStdString();
    ASSERT_FALSE(managerPin.isEmpty()) << printed.toStdString();
    ASSERT_NO_FATAL_FAILURE(showTill());
    typeInto(&MyAppState::handlePairingPin, code);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 10s));
    const QString firstKey = config->apiKey();

    ASSERT_FALSE(pairOverTheWire(apiUrl, code).isEmpty());
    typeInto(&MyAppState::handleSignInPin, managerPin);
    ASSERT_TRUE(waitUntil([&] { return state().keyRefused(); }, 10s));
    EXPECT_EQ(state().home(), Home::signIn);
    PosButton *pairAgain = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *page = qobject_cast<PinPage *>(app->homeScreen());
            pairAgain = page ? page->view()->pairAgainButton() : nullptr;
            return pairAgain && pairAgain->isVisible() && pairAgain->isEnabled();
        },
        10s));
    pairAgain->press();
    ManagerPinDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto *shown : app->window()->findChildren<ManagerPinDialog *>()) {
                dialog = shown->isVisible() ? shown : dialog;
            }
            return dialog != nullptr;
        },
        10s));
    for (const QChar digit : managerPin) {
        dialog->state().onDigit(QString(digit));
    }
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::pairing; }, 10s));
    EXPECT_TRUE(config->apiKey().isEmpty());

    typeInto(&MyAppState::handlePairingPin, code);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 10s));
    EXPECT_NE(config->apiKey(), firstKey);
    typeInto(&MyAppState::handleSignInPin, managerPin);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 10s));
}

// The paired terminal confirms a pushed web order, prints its receipt on the demo's stand-in
// customer printer, which shows what it received, and fires it to the kitchen: the order is due
// now, so its kitchen ticket prints and it goes into the kitchen.
TEST_F(DemoPrintersTest, APushedWebOrderIsConfirmedItsReceiptPrintedAndItsTicketFired)
{
    const QString customerPrinter
        = printedValue(QStringLiteral("printer Customer receipt: (\\S+)"));
    ASSERT_TRUE(customerPrinter.startsWith(QLatin1String("127.0.0.1:"))) << printed.toStdString();
    EXPECT_EQ(config->customerPrinterIp(), customerPrinter);
    EXPECT_EQ(config->kitchenPrinterIps().value(QStringLiteral("kp-1")).value_or(QString()),
        printedValue(QStringLiteral("printer Kitchen: (\\S+)")));

    app = std::make_unique<MyApp>(app_main::container(), MyAppState::Options {});
    app->show();
    typeInto(&MyAppState::handlePairingPin, printedValue(QStringLiteral("pairing code: (\\S+)")));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 10s));

    ASSERT_TRUE(officeSaid(QStringLiteral("Customer receipt printer received")))
        << printed.toStdString();
    const QString receipt
        = printed.mid(printed.indexOf(QLatin1String("Customer receipt printer received")));
    EXPECT_TRUE(receipt.contains(QLatin1String("Pepperoni"), Qt::CaseInsensitive))
        << receipt.toStdString();

    // The order the receipt was printed for was confirmed.
    const QString number
        = QRegularExpression(QStringLiteral("#?(90\\d\\d)")).match(receipt).captured(1);
    ASSERT_FALSE(number.isEmpty()) << receipt.toStdString();
    const QString id = QStringLiteral("web-%1").arg(number.toInt() - 9000);
    QString status;
    ASSERT_TRUE(waitUntil(
        [&] {
            status = statusOnTheOffice(id);
            return status == QLatin1String("inkitchen");
        },
        10s))
        << status.toStdString();
    ASSERT_TRUE(officeSaid(QStringLiteral("Kitchen printer received"))) << printed.toStdString();
    const QString ticket = printed.mid(printed.indexOf(QLatin1String("Kitchen printer received")));
    EXPECT_TRUE(ticket.contains(QLatin1String("Pepperoni"), Qt::CaseInsensitive))
        << ticket.toStdString();
    // Pairing and the terminal's settings left the printers where the demo put them.
    EXPECT_EQ(config->customerPrinterIp(), customerPrinter);
    EXPECT_TRUE(config->kitchenPrinterIps().value(QStringLiteral("kp-1")).has_value());
}

TEST_F(DemoTerminalTest, WebOrdersArePushedOnTheOrdersChannel)
{
    // Pair over the wire for the key the channel wants.
    const QString key
        = pairOverTheWire(apiUrl, printedValue(QStringLiteral("pairing code: (\\S+)")));
    ASSERT_FALSE(key.isEmpty());

    QString socketUrl = apiUrl;
    socketUrl.replace(0, 4, QStringLiteral("ws"));
    auto socket = std::make_shared<WebSocketService>(socketUrl, [key] { return key; });
    const auto service = std::make_shared<OrderService>(nullptr, socket);
    const auto feed = service->subscribeToOrder([] {});
    QList<Order> orders;
    // The open table orders are told once, as the till starts listening; then come the pushes.
    auto subscription = feed->listen([&orders](const OrderEvent &event) {
        if (event.kind == OrderEvent::Kind::order && !event.order.table) {
            orders.append(event.order);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return orders.size() >= 2; }, 10s));
    EXPECT_EQ(orders.at(0).isWeborder, true);
    // Each push is a new order.
    EXPECT_NE(orders.at(0).id, orders.at(1).id);
    EXPECT_NE(orders.at(0).orderId, orders.at(1).orderId);
}

// The program refuses what it must not do, with a clear message and a failing exit code.
struct RefusalCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    const char *message;
};

class DemoProgramRefusalTest : public testing_support::TempDirTest,
                               public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(DemoProgramRefusalTest, ExitsWithAMessage)
{
    const RefusalCase &c = GetParam();
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(QStringLiteral("EMPTY"), tempPath());
    QProcess program;
    program.start(kProgram, arguments);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), c.exitCode);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, DemoProgramRefusalTest,
    ::testing::Values(RefusalCase { "AnyAddress", { "--listen", "0.0.0.0" }, 2, "127.0.0.1 only" },
        RefusalCase { "SeedFolderWithoutShop", { "--seed", "EMPTY" }, 1, "shop.json" },
        RefusalCase { "UnwritablePreferences",
            { "--preferences-out", "/proc/no-such-folder/preferences.ini" }, 1,
            "Cannot write the printer addresses" }),
    testing_support::rowName);

} // namespace
