#pragma once

#include "peripheral/customer_display_bridge.h"
#include "peripheral/customer_display_payload.h"
#include "utils/timers.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

class AppConfig;
class Order;

// What the customer display should show, kept on the till's side: the idle slideshow, or for a
// while after an approved payment the thank-you. Every change goes to the bridge. One per
// process; runs on the UI thread.
class CustomerDisplayService
{
public:
    static constexpr std::chrono::milliseconds kThanksPeriod { 5000 };

    CustomerDisplayService(std::shared_ptr<AppConfig> config,
        std::shared_ptr<CustomerDisplayBridge> bridge,
        std::shared_ptr<Timers> timers = Timers::eventLoop());
    ~CustomerDisplayService();
    CustomerDisplayService(const CustomerDisplayService &) = delete;
    CustomerDisplayService &operator=(const CustomerDisplayService &) = delete;

    const CustomerDisplayPayload &current() const { return m_current; }
    bool supported() const { return m_supported; }

    // Asks the bridge whether a display is supported; with support the window shows `current`.
    QCoro::Task<void> bootstrap();
    // Follows the registered terminal's "customer_display": on (or no record, or unset) shows
    // the window with the idle content brought up to date; off cancels the thank-you's timer and
    // hides the window, keeping `current`.
    QCoro::Task<void> applyTerminalSettings();
    // The idle content again from the configuration, when idle is on show.
    void refreshIdleConfig();
    // Back to the idle content once the till holds no order; not while a thank-you is on show.
    void resetToIdle();
    // Follows the till's cart: its lines and totals, or idle once it has none left; not while a
    // thank-you is on show.
    void showCart(const Order &cart);
    // The thank-you for the order, then idle after kThanksPeriod.
    void showPaymentApproved(int orderNumber);
    void dispose() { m_thanksTimer.reset(); }

    // Makes `payload` current and sends it, unless it equals what is current.
    void push(const CustomerDisplayPayload &payload);

private:
    // The terminal's "customer_display" is on (or unset, or there is no record).
    bool displayWanted() const;
    void showCurrent();
    // A screen for the window came or went: one plugged in is used at once.
    void supportChanged(bool supported);

    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<CustomerDisplayBridge> m_bridge;
    std::shared_ptr<Timers> m_timers;
    CustomerDisplayPayload m_current;
    Timers::Handle m_thanksTimer;
    bool m_supported = false;
};
