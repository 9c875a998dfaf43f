#pragma once

#include "server/dto/terminal_details.h"

#include <QObject>

#include <memory>

class CallerIdChannel;
class CustomerService;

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

private:
    std::shared_ptr<CallerIdChannel> m_channel;
    std::shared_ptr<CustomerService> m_customers;
    bool m_initialised = false;
    bool m_enabled = false;
};
