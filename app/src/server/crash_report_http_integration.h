#pragma once

#include <functional>

class HttpClient;
namespace platform {
class CrashReportClient;
}

// Wraps the shared client's transport for the crash-report service: every request that reaches
// the network leaves a breadcrumb of its method, grouped path and status. Never the query, the
// headers (the API key) or a body. Adds no interceptor.
void attachCrashReportHttpIntegration(
    HttpClient &client, std::function<platform::CrashReportClient &()> reporter = nullptr);
