#pragma once

#include "main/globals.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QString>

#include <chrono>

// For tests that run the real start-up. The bundled configuration names the production back
// office, which a test must never reach (and whose name alone can keep a request waiting for the
// resolver for seconds), so these tests give the start-up its own configuration asset that points
// at a fake back office on this machine, and end only once every request the start-up sent has
// its answer: a request still waiting when the test tears the process state down is never
// resumed and keeps its client alive for good.
namespace testing_support {

// Writes `<assetsDir>/config/production.json` naming `office` as the back office; the rest is as
// the bundled asset has it.
inline void writeStartupAsset(const QString &assetsDir, const FakeBackOffice &office)
{
    QDir().mkpath(QDir(assetsDir).filePath(QStringLiteral("config")));
    writeConfigAsset(QDir(assetsDir).filePath(QStringLiteral("config/production.json")),
        QStringLiteral(R"({"apiUrl": "%1", "useWebSockets": true, "sentryDsn": ""})")
            .arg(office.baseUrl().toString())
            .toUtf8());
}

// Runs the event loop until the start-up's network is quiet: no request of the shared client is
// unfinished (counted in flight or not: one waiting at the settings gate, a settings sync), and
// letting the queued work run once more sends none (the menu's fallback reads and the background
// sync's follow-ups leave from queued continuations, after the request before them has ended).
// False when it does not get quiet within `limit`.
inline bool waitForQuietNetwork(
    const FakeBackOffice &office, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const QDeadlineTimer deadline(stretched(limit));
    const auto idle = [] {
        return app_main::inFlightRequestCount() == 0 && app_main::unfinishedRequests().isEmpty();
    };
    while (!deadline.hasExpired()) {
        if (!waitUntil(idle, std::chrono::milliseconds(deadline.remainingTime()))) {
            return false;
        }
        const int seen = office.requestCount();
        spin();
        spin();
        if (idle() && office.requestCount() == seen) {
            return true;
        }
    }
    return false;
}

} // namespace testing_support
