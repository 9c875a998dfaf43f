/*
 * Sets the idle time on the given HTTP client itself, so every holder of it is affected.
 */
#include "shared/utils/http_keep_alive/http_keep_alive.h"

#include "server/http_client.h"

#include <algorithm>

std::shared_ptr<HttpClient> withHttpKeepAlive(
    std::shared_ptr<HttpClient> client, std::chrono::seconds idle)
{
    // Starting from the current options preserves the others.
    HttpClientOptions options = client->options();
    options.keepAliveIdle = std::max(idle, std::chrono::seconds(1));
    client->setOptions(options);
    return client;
}
