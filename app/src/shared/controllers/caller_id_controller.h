#pragma once

#include "server/dto/customer.h"
#include "server/dto/terminal_details.h"
#include "utils/clock.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class CallerIdChannel;
class CustomerService;

// What "Open customer" on the caller-ID pop-up leaves for the order-taking screen.
struct CallerIdOpenRequest
{
    std::optional<Customer> customer; // the caller's record, when the number found one
    std::optional<QString> phone; // the number as received, trimmed; only when usable for a lookup
    std::chrono::milliseconds createdAt { 0 }; // on Clock::elapsed()
};

// The caller-ID pop-up controller; lives in the controller registry.
class CallerIdController : public QObject
{
    Q_OBJECT

public:
    CallerIdController(
        std::shared_ptr<CallerIdChannel> channel, std::shared_ptr<CustomerService> customers)
        : m_channel(std::move(channel))
        , m_customers(std::move(customers))
    { }

    // Reads the terminal's caller-ID settings and connects the channel when caller ID is on.
    void onInit() { m_initialised = true; }
    bool initialised() const { return m_initialised; }

    // Takes the caller-ID switch of a terminal record (off when none).
    void applyTerminalSettings(const TerminalDetails *record)
    {
        m_enabled = record && record->callerId.value_or(false);
    }
    bool enabled() const { return m_enabled; }

    // How long an open request waits for the order-taking screen to take it.
    static constexpr std::chrono::milliseconds kOpenRequestLifetime { 30'000 };

    // Keeps the request for the order-taking screen, replacing one kept before.
    void setPendingOpen(CallerIdOpenRequest request) { m_pendingOpen = std::move(request); }
    // Hands the kept request over once; none when there is none or it is 30 s old or older.
    std::optional<CallerIdOpenRequest> takePendingOpen()
    {
        std::optional<CallerIdOpenRequest> taken = std::exchange(m_pendingOpen, std::nullopt);
        if (taken && Clock::instance().elapsed() - taken->createdAt >= kOpenRequestLifetime) {
            return std::nullopt;
        }
        return taken;
    }

private:
    std::shared_ptr<CallerIdChannel> m_channel;
    std::shared_ptr<CustomerService> m_customers;
    bool m_initialised = false;
    bool m_enabled = false;
    std::optional<CallerIdOpenRequest> m_pendingOpen;
};
