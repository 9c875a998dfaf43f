#include "shared/utils/http_keep_alive/http_keep_alive.h"

#include "server/http_client.h"

std::shared_ptr<HttpClient> withHttpKeepAlive(std::shared_ptr<HttpClient> client)
{
    HttpClientOptions options = client->options();
    options.keepAliveIdle = std::chrono::seconds(60);
    client->setOptions(options);
    return client;
}
