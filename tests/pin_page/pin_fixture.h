#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/service_container.h"
#include "pages/pin/model/pin_page_state.h"
#include "platform/credential_store.h"
#include "server/auth_service.h"
#include "server/dto/terminal_details.h"
#include "services/clock_in_out_service.h"
#include "utils/completion_signal.h"

#include "http_fixture.h"
#include "manual_clock.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace pin_test {

using namespace std::chrono_literals;
using testing_support::FakeResponse;

inline const QString kStaffPath = QStringLiteral("/api/v3/clock_in_outs");
inline const QString kSignInPath = QStringLiteral("/api/v3/users/sign_in_with_pin");

// A clock answer of the server; the user is a manager or not.
inline QByteArray clockAnswer(const char *action, bool manager)
{
    return QStringLiteral(R"({"success": true, "action": "%1",
        "user": {"id": 4, "first_name": "Ana", "last_name": "Reyes", "is_manager": %2}})")
        .arg(QLatin1String(action), manager ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// A clock answer that carries the staff member's shift record: still open after a clock-in,
// closed after a clock-out.
inline QByteArray clockAnswerWithShift(const char *action, bool manager, bool clockedOut)
{
    return QStringLiteral(R"({"success": true, "action": "%1",
        "user": {"id": 4, "first_name": "Ana", "last_name": "Reyes", "is_manager": %2},
        "user_shift": {"id": 70, "user_id": 4, "clock_in_at": "2026-01-05T09:15:00Z",
            "clock_out_at": %3}})")
        .arg(QLatin1String(action), manager ? QStringLiteral("true") : QStringLiteral("false"),
            clockedOut ? QStringLiteral(R"("2026-01-05T12:00:00Z")") : QStringLiteral("null"))
        .toUtf8();
}

// The staff-list answer with the given records (JSON objects, joined).
inline QByteArray staffAnswer(const QString &records)
{
    return QStringLiteral(R"({"success": true, "clock_in_outs": [%1]})").arg(records).toUtf8();
}

inline QString staffRecord(int id, const QString &first, const QString &last, bool manager,
    const QString &clockIn = QStringLiteral("2026-01-05T09:15:00Z"))
{
    return QStringLiteral(R"({"id": %1, "user_id": %1, "clock_in_at": "%5", "user": {"id": %1,
        "first_name": "%2", "last_name": "%3", "is_manager": %4}})")
        .arg(id)
        .arg(first, last, manager ? QStringLiteral("true") : QStringLiteral("false"), clockIn);
}

// The terminal's configuration with a registered terminal, the container the page looks its
// services up in, and the fake back office behind them. Time stands still at 12:00 UTC.
class PinFixture : public http_test::HttpFixture
{
protected:
    PinFixture()
    {
        QFile asset(dir.filePath(QStringLiteral("production.json")));
        EXPECT_TRUE(asset.open(QIODevice::WriteOnly));
        asset.write(R"({"apiUrl":"https://api.example.test/","useWebSockets":false})");
        asset.close();
        AppConfigSources sources { asset.fileName(), std::make_shared<MemoryPreferencesStore>(),
            std::make_shared<platform::InMemoryCredentialStore>(), {} };
        config = testing_support::awaitTask(AppConfig::forEnvironment(sources));

        ServiceContainer::Builder builder;
        builder.addGiven<AppConfig>(config);
        builder.addPerLookup<ClockInOutService>([this](ServiceContainer &) {
            return std::make_shared<ClockInOutService>(sharedHttp());
        });
        builder.addPerLookup<AuthService>(
            [this](ServiceContainer &) { return std::make_shared<AuthService>(sharedHttp()); });
        container = builder.build();

        server.on("GET", kStaffPath, FakeResponse::json(staffAnswer(QString())));
    }

    // A terminal with the id (none: no id at all), named "Front till" in "Harbour Pizza".
    void registerTerminal(std::optional<QString> id = QStringLiteral("12"), bool withStore = true)
    {
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = std::move(id);
        terminal->name = QStringLiteral("Front till");
        terminal->apiKey = QStringLiteral("key-7f3a9c21d4e8b6a0");
        terminal->storeId = QStringLiteral("31");
        if (withStore) {
            Store store;
            store.id = QStringLiteral("31");
            store.name = QStringLiteral("Harbour Pizza");
            terminal->store = store;
        }
        testing_support::awaitTask(config->registerTerminal(terminal));
    }

    QList<testing_support::RecordedRequest> staffRequests() const
    {
        return server.requestsTo("GET", kStaffPath);
    }
    QList<testing_support::RecordedRequest> clockRequests() const
    {
        return server.requestsTo("POST", kStaffPath);
    }

    // Short waits so a test sees the first read and a few refreshes.
    static PinPageOptions fastOptions()
    {
        PinPageOptions options;
        options.firstStaffLoad = 20ms;
        options.staffRefresh = 150ms;
        return options;
    }

    testing_support::ManualClock clock { QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC) };
    QTemporaryDir dir;
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<ServiceContainer> container;
};

// The folder the screen pictures go to, inside the build folder.
QString pictureDir();
// The widget drawn offscreen at one device pixel per logical pixel, saved under the name, once
// its layout and the kit's short transitions have settled.
QImage savePicture(QWidget *widget, const QString &name);

} // namespace pin_test
