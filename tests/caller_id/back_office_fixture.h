#pragma once

#include "config/app_config.h"
#include "server/dto/terminal_details.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "fake_push_channel.h"
#include "hand_timers.h"
#include "manual_clock.h"
#include "temp_dir.h"

namespace caller_id_test {

// The fake back office without pings, the configuration pointing at it, and the reconnect
// timer and the clock in the test's hands.
class BackOfficeTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        backOffice.cable().setPingInterval(std::chrono::milliseconds(0));
        config = testing_support::configFromAsset(tempPath("production.json"),
            QStringLiteral(R"({"apiUrl": "%1", "useWebSockets": false, "sentryDsn": ""})")
                .arg(backOffice.baseUrl().toString())
                .toUtf8());
    }

    // Stores a paired terminal with this API key.
    void registerTerminal(const QString &apiKey)
    {
        auto record = std::make_shared<TerminalDetails>();
        record->id = QStringLiteral("t-1");
        record->apiKey = apiKey;
        testing_support::awaitTask(config->registerTerminal(record));
    }

    int open() { return backOffice.cable().openSocketCount(); }
    int accepted() { return backOffice.cable().acceptedSocketCount(); }

    testing_support::FakeBackOffice backOffice;
    testing_support::ManualClock clock;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::shared_ptr<AppConfig> config;
};

} // namespace caller_id_test
