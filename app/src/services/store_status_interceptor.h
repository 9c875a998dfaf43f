#pragma once

#include "server/http_client.h"

#include <memory>

class StoreStatusController;

// Answers requests on the terminal while the store is disabled; bound to the controller.
class StoreStatusInterceptor : public HttpInterceptor
{
public:
    explicit StoreStatusInterceptor(std::shared_ptr<StoreStatusController> controller)
        : m_controller(std::move(controller))
    { }
    const std::shared_ptr<StoreStatusController> &controller() const { return m_controller; }

private:
    std::shared_ptr<StoreStatusController> m_controller;
};
