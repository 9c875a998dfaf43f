#include "utils/crash_report_setup.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace {

struct FilterCase
{
    const char *name;
    QString message;
    QList<std::pair<QString, QString>> exceptions; // type, value
    bool kept;
};

void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.name;
}

class CrashEventFilterTest : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(CrashEventFilterTest, DropsOnlyKnownNoise)
{
    const FilterCase &c = GetParam();
    platform::ReportEvent event;
    event.message = c.message;
    for (const auto &[type, value] : c.exceptions) {
        event.exceptions.append(platform::ReportException { type, value, {}, true });
    }
    EXPECT_EQ(utils::crashEventFilter(event), c.kept);
}

const QString W = utils::kWebSocketFailureTypeName;

INSTANTIATE_TEST_SUITE_P(Rules, CrashEventFilterTest,
    ::testing::Values(
        // Messages: print-job noise, case-insensitive.
        FilterCase { "malformed", "MALFORMED MESSAGE from spooler", {}, false },
        FilterCase { "job_missing", "Job 12 doesn't exist", {}, false },
        FilterCase { "job_state", "print job state changed", {}, false },
        FilterCase { "job_spooling", "job 7 spooling", {}, false },
        FilterCase { "job_completed_pages", "job completed-pages 3", {}, false },
        FilterCase { "client_print_job", "ClientPrintJob failed", {}, false },
        FilterCase { "job_without_keyword", "job finished", {}, true },
        FilterCase { "state_without_job", "store state changed", {}, true },
        // Messages: connection rules, judged only when no exception matched.
        FilterCase { "lost_and_reconnect", "Connection lost, will reconnect", {}, false },
        FilterCase { "lost_only", "connection lost", {}, true },
        FilterCase { "websocket_message", "WebSocket connection refused", {}, false },
        FilterCase { "plain_message", "order 12 printed twice? no", {}, true },
        FilterCase { "empty_list_judged_by_message", "all fine", {}, true },
        // Exceptions, rule by rule.
        FilterCase { "value_print_noise", "", { { "PrinterError", "job 4 deleting" } }, false },
        FilterCase { "rejection_job", "", { { "UnhandledRejection", "job 3 vanished" } }, false },
        FilterCase { "job_other_type", "", { { "Error", "job 3 vanished" } }, true },
        FilterCase { "ws_value", "", { { "Error", "WebSocket connection closed" } }, false },
        FilterCase { "ws_failed", "", { { "Error", "Failed to connect WebSocket" } }, false },
        FilterCase { "ws_type_in_value", "", { { "Error", W + ": gone" } }, false },
        FilterCase { "ws_type", "", { { W, "gone" } }, false },
        FilterCase { "socket_closed", "",
            { { "Error", "Connection closed before header on socket" } }, false },
        FilterCase { "nonignored_401", "",
            { { "http::NonIgnoredError", "bad status code of 401" } }, false },
        FilterCase { "client_401", "",
            { { utils::kHttpClientFailureTypeName, "status code of 401" } }, false },
        FilterCase { "other_type_401", "", { { "StateError", "bad status code of 401" } }, true },
        FilterCase {
            "nonignored_500", "", { { "NonIgnoredError", "bad status code of 500" } }, true },
        FilterCase {
            "invalid_state", "", { { "InvalidStateError", "responseText unavailable" } }, false },
        FilterCase { "syscall_value", "", { { "OSError", "syscall" } }, false },
        FilterCase { "syscall_type", "", { { "syscall", "EINTR" } }, false },
        FilterCase { "syscall_longer", "", { { "OSError", "syscall failed: EINTR" } }, true },
        FilterCase { "missing_handler", "",
            { { utils::kMissingPlatformHandlerTypeName, "no handler" } }, false },
        FilterCase {
            "second_exception_noise", "", { { "Error", "fine" }, { "Error", "syscall" } }, false },
        FilterCase { "exception_then_message_rule", "connection lost, reconnect",
            { { "Error", "fine" } }, false },
        FilterCase { "real_failure", "Order 12 could not be confirmed",
            { { "ApiException", "The order is closed" } }, true }),
    testing_support::rowName);

} // namespace
