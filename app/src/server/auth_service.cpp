/*
 * Signs staff in by posting the PIN as JSON and building the user from the answer's main resource
 * and its included ones.
 */
#include "server/auth_service.h"

#include "server/http_service.h"
#include "server/json/server_document.h"

#include <nlohmann/json.hpp>

QCoro::Task<User> AuthService::login(QString pin)
{
    HttpService::Json body = HttpService::Json::object();
    body["pin"] = pin.toStdString();
    const ServerDocument document
        = std::move(co_await m_http->post(ApiPath("users/sign_in_with_pin"), body)).document();
    co_return User::fromJson(document.resource(), document.included());
}
