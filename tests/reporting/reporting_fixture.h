/*
 * Lets the logging operations run without a real terminal or network. SetUp installs a recorder as
 * the process-wide client and hooks that answer from the fixture's fields, so a test steers the
 * operations by changing fields and reads the outcome from lastStatus, toasts and the recorder.
 * Environment, client and hooks are global state, so TearDown must reset them before the fixture
 * is destroyed.
 */
#pragma once

#include "exception_match.h"

#include "platform/crash_report_recorder.h"
#include "utils/app_environment.h"
#include "utils/crash_report_setup.h"
#include "utils/logging_hooks.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace reporting_test {

// Stand-ins for the transport's failures: one the caller asked to ignore, and a raw failure of
// the HTTP client that carries an answer.
struct IgnoredFailure : std::runtime_error
{
    IgnoredFailure()
        : std::runtime_error("ignored")
    { }
};

struct RawHttpFailure : std::runtime_error
{
    // The status goes into what() as well, for example "status code of 502", while the server's
    // text is kept apart in statusMessage.
    RawHttpFailure(int status, QString message)
        : std::runtime_error("status code of " + std::to_string(status))
        , status(status)
        , statusMessage(std::move(message))
    { }
    int status;
    QString statusMessage;
};

using testing_support::as;

// Makes the exception_ptr directly from the type and its constructor arguments, so tests need no
// throw and catch.
template<typename E, typename... Args> std::exception_ptr failure(Args &&...args)
{
    return std::make_exception_ptr(E(std::forward<Args>(args)...));
}

// A terminal as the logging operations see it, with the recorder installed as the process's
// crash-report client, started with the application's own options.
class ReportingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before crashReportOptions(), whose result depends on the environment.
        utils::setEnvironment(utils::kProductionEnvironment);
        recorder.start(utils::crashReportOptions(QStringLiteral("https://key@reports.example/1")));
        platform::CrashReportClient::install(&recorder);
        installHooks();
    }

    void TearDown() override
    {
        // The client and the hooks point into this fixture; left installed, they would dangle once
        // it is gone.
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
        utils::setEnvironment(utils::kProductionEnvironment);
    }

    void installHooks()
    {
        utils::LoggingHooks hooks;
        // The hooks read the fields at call time, so a test can flip a flag between two calls
        // without installing them again.
        hooks.configurationReady = [this] { return configured; };
        hooks.terminalLoggingEnabled = [this] { return enableLogging; };
        hooks.storeDisabled = [this] { return storeDisabled; };
        hooks.isIgnoredError
            = [](const std::exception_ptr &e) { return as<IgnoredFailure>(e).has_value(); };
        hooks.rawHttpAnswer
            = [](const std::exception_ptr &e) -> std::optional<utils::HttpAnswerStatus> {
            if (const auto raw = as<RawHttpFailure>(e)) {
                return utils::HttpAnswerStatus { raw->status, raw->statusMessage };
            }
            return std::nullopt;
        };
        hooks.recordLastStatus = [this](const utils::HttpAnswerStatus &s) { lastStatus = s; };
        hooks.staffMessage = [this](const std::exception_ptr &) { return staffText; };
        hooks.showErrorToast = [this](const QString &text) { toasts.append(text); };
        utils::installLoggingHooks(std::move(hooks));
    }

    platform::RecordingCrashReportClient recorder { false };
    bool configured = true;
    // Off by default: a test that expects a report in production must turn it on.
    bool enableLogging = false;
    bool storeDisabled = false;
    QString staffText = QStringLiteral("Something went wrong.");
    std::optional<utils::HttpAnswerStatus> lastStatus;
    QStringList toasts;
};

} // namespace reporting_test
