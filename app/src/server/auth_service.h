#pragma once

#include "server/dto/user.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class HttpService;

// Staff sign-in against the back office. It stores nothing: the caller decides what a signed-in
// user changes.
class AuthService
{
public:
    explicit AuthService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~AuthService() = default;

    // The user whose PIN this is. The PIN goes into the request body only.
    virtual QCoro::Task<User> login(QString pin);

protected:
    std::shared_ptr<HttpService> m_http;
};
