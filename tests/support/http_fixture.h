#pragma once

#include "exception_match.h"

#include "main/http_hooks.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "services/terminal_settings_safety.h"

#include "await.h"
#include "fake_back_office.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <vector>

namespace http_test {

using namespace std::chrono_literals;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;

// One report the transport handed to its reporter.
struct SentReport
{
    std::exception_ptr error;
    QVariantMap context;
    QStringList fingerprint;
};

using testing_support::as;

// A shared client with the terminal's hooks against the fake back office; the terminal's values
// are plain fields the tests change. Its limits are generous: on a busy machine an answer the fake
// sends at once can take a second or more to be read, and a request given up early fails a sound
// test with "Connection error". A test whose server stalls on purpose shortens the answer limit
// for that request (setShortAnswerLimit).
class HttpFixture : public ::testing::Test
{
protected:
    static constexpr std::chrono::milliseconds kLimit = 10s;
    static constexpr std::chrono::milliseconds kStallLimit = 300ms;

    HttpFixture()
    {
        HttpClientOptions options;
        options.connectTimeout = testing_support::stretched(kLimit);
        options.sendTimeout = testing_support::stretched(kLimit);
        options.receiveTimeout = testing_support::stretched(kLimit);
        options.keepAliveIdle = 60s;
        client = std::make_shared<HttpClient>(options);
        AppHttpHookSources s;
        s.gate = [this] { return &gate; };
        s.apiKey = [this] { return apiKey; };
        s.terminalId = [this] { return terminalId; };
        s.virtualBrandId = [this] { return brandId; };
        s.platformVersion = [] { return QStringLiteral("Debian GNU/Linux 12"); };
        s.appVersion = [] { return QStringLiteral("3.4.5"); };
        s.buildNumber = [] { return QStringLiteral("345"); };
        s.appliedMenuVersion = [this] { return appliedMenuVersion; };
        s.serverMenuVersion = [this](int v) { serverVersions.push_back(v); };
        s.recordLastStatus = [this](int code, QString message) {
            lastStatus = code;
            lastStatusMessage = message;
        };
        client->appendInterceptor(std::make_shared<AppHttpHooks>(std::move(s)));
        http = std::make_unique<HttpService>(client, server.baseUrl().toString(),
            [this](std::exception_ptr e, QVariantMap context, QStringList fingerprint) {
                reports.push_back({ std::move(e), std::move(context), std::move(fingerprint) });
            });
    }

    // A test that ends while a request is still on its way would leave the coroutines waiting
    // for it suspended for good: let every request end (at the latest at its limit).
    ~HttpFixture() override
    {
        testing_support::waitUntil([this] { return client->inFlightCount() == 0; }, kLimit + 5s);
    }

    // For a request the server stalls on purpose: while on, a request sent gives up waiting for its
    // answer after a short time, so that the stall ends quickly. Off again before a request that
    // is answered: on a busy machine an answer sent at once may take longer than that.
    void setShortAnswerLimit(bool on)
    {
        HttpClientOptions options = client->options();
        options.receiveTimeout = testing_support::stretched(on ? kStallLimit : kLimit);
        client->setOptions(options);
    }

    // The fixture's service for a service under test, which keeps it by shared pointer.
    std::shared_ptr<HttpService> sharedHttp()
    {
        return { http.get(), [](HttpService *) {} };
    }

    // Runs the call and gives its failure (none when it succeeded).
    template<typename T> std::exception_ptr failureOf(QCoro::Task<T> task)
    {
        try {
            testing_support::awaitTask(std::move(task), 10s);
        } catch (const testing_support::AwaitTimeout &) {
            throw;
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    FakeBackOffice server;
    TerminalSettingsSafety gate;
    std::shared_ptr<HttpClient> client;
    QString apiKey = QStringLiteral("key-7f3a9c21d4e8b6a0");
    QString terminalId = QStringLiteral("term-12");
    std::optional<QString> brandId = QStringLiteral("brand-3");
    std::optional<int> appliedMenuVersion;
    std::vector<int> serverVersions;
    int lastStatus = 0;
    QString lastStatusMessage;
    std::vector<SentReport> reports;
    std::unique_ptr<HttpService> http;
};

} // namespace http_test
