#pragma once

#include <QCoroTask>
#include <QMetaObject>

#include <functional>
#include <memory>

class CustomerDisplayPayload;

namespace platform {
class PresentationDisplay;
}

// The link to a second, customer-facing window; one per process.
class CustomerDisplayBridge
{
public:
    virtual ~CustomerDisplayBridge() = default;
    virtual QCoro::Task<bool> isSupported() = 0;
    virtual void show() = 0;
    virtual QCoro::Task<void> hide() = 0;
    // Hands the payload to the window; it shows it once received.
    virtual void send(const CustomerDisplayPayload &payload) = 0;
    // `listener` hears the new answer of isSupported whenever a screen for the window comes or
    // goes; an empty one stops the calls.
    virtual void onSupportChanged(std::function<void(bool)> listener) = 0;
};

// The window of the platform's presentation layer, fed the payloads' compact JSON. Without a
// layer (none given) no window is supported and nothing is sent.
class PresentationCustomerDisplayBridge final : public CustomerDisplayBridge
{
public:
    explicit PresentationCustomerDisplayBridge(
        std::shared_ptr<platform::PresentationDisplay> display = {});
    ~PresentationCustomerDisplayBridge() override;

    QCoro::Task<bool> isSupported() override;
    void show() override;
    QCoro::Task<void> hide() override;
    void send(const CustomerDisplayPayload &payload) override;
    void onSupportChanged(std::function<void(bool)> listener) override;

private:
    std::shared_ptr<platform::PresentationDisplay> m_display;
    QMetaObject::Connection m_supportWatch;
};
