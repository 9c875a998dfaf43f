#pragma once

#include <chrono>
#include <memory>

class HttpClient;

// How long a kept-alive connection of the shared client may stay idle before it is closed.
inline constexpr std::chrono::seconds kHttpKeepAliveIdle { 60 };

// Gives the client kept-alive connections that close after `idle` without use (whole seconds, at
// least one) and returns the same client.
std::shared_ptr<HttpClient> withHttpKeepAlive(
    std::shared_ptr<HttpClient> client, std::chrono::seconds idle = kHttpKeepAliveIdle);
