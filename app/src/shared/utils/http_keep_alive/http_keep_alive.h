#pragma once

#include <memory>

class HttpClient;

// Gives the client kept-alive connections that close after 60 s without use.
std::shared_ptr<HttpClient> withHttpKeepAlive(std::shared_ptr<HttpClient> client);
