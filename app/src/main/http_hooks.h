#pragma once

#include "server/http_client.h"

// The request, response and error hooks of the shared client (headers, the settings gate, the
// in-flight count, the menu version, the last status).
class AppHttpHooks : public HttpInterceptor
{
public:
    AppHttpHooks() = default;
};
