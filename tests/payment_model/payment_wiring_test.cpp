/*
 * Checks that the payment services made from a terminal's configuration take its currency symbol
 * and follow its switches. The switches are callables, so one services object is asked before and
 * after a terminal is registered, and its answers must change.
 */
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "pages/payment/model/payment_wiring.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"

#include "await.h"
#include "config_asset.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::awaitTask;

// The terminal's switches are read when they are needed: a terminal registered (or changed)
// after the dialog's services were made counts at once.
TEST(PaymentWiring, FollowsTheRegisteredTerminalAndTheConfiguredSymbol)
{
    QTemporaryDir dir;
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    const std::shared_ptr<AppConfig> config
        = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            R"({"apiUrl":"http://127.0.0.1:9/","useWebSockets":false})", prefs);
    config->setCurrencySymbol(QStringLiteral("€"));
    const PaymentServices services = payment_wiring::terminalServices(config, nullptr, nullptr);
    EXPECT_EQ(services.currencySymbol, QStringLiteral("€"));
    EXPECT_TRUE(services.orderCache);
    // No terminal is registered yet, and both switches must then answer false rather than fail.
    EXPECT_FALSE(services.kickCashDrawer());
    EXPECT_FALSE(services.loggingEnabled());

    auto terminal = std::make_shared<TerminalDetails>();
    terminal->id = QStringLiteral("12");
    terminal->apiKey = QStringLiteral("key");
    terminal->kickCashDrawer = true;
    // Registration is a task: it has to finish before the switches are asked again.
    awaitTask(config->registerTerminal(terminal));
    EXPECT_TRUE(services.kickCashDrawer());
    // Only the drawer was switched on, so logging must stay off.
    EXPECT_FALSE(services.loggingEnabled());
}

TEST(PaymentWiring, UnsetSymbolIsThePound)
{
    // With no configuration at all the services are still made, and the symbol falls back.
    const PaymentServices services = payment_wiring::terminalServices(nullptr, nullptr, nullptr);
    EXPECT_EQ(services.currencySymbol, QStringLiteral("£"));
}

} // namespace
