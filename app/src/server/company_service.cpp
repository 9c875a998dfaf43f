/*
 * Fetches the company record and builds it from the answer's main resource and its included ones.
 */
#include "server/company_service.h"

#include "server/http_service.h"
#include "server/json/server_document.h"

QCoro::Task<Company> CompanyService::getCompany()
{
    const ServerDocument document
        = std::move(co_await m_http->get(ApiPath("companies"))).document();
    co_return Company::fromJson(document.resource(), document.included());
}
