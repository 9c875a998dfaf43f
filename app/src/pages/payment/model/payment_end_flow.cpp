#include "pages/payment/model/payment_end_flow.h"

#include "config/app_config.h"
#include "peripheral/print_manager.h"
#include "server/dto/terminal_details.h"
#include "services/terminal_settings_safety.h"
#include "utils/logging.h"

namespace {

bool terminalSays(
    const std::shared_ptr<AppConfig> &config, std::optional<bool> TerminalDetails::*flag)
{
    const TerminalDetails *terminal = config ? config->terminalDetails().get() : nullptr;
    return terminal && (terminal->*flag).value_or(false);
}

// The customer receipt, holding on to its print manager while it prints.
QCoro::Task<bool> printReceiptWith(std::shared_ptr<PrintManager> printing, QString orderId)
{
    co_return co_await printing->printPaymentReceipt(std::move(orderId));
}

} // namespace

PaymentEndFlow::PaymentEndFlow(PaymentEndServices services)
    : m_services(std::move(services))
{ }

QCoro::Task<void> PaymentEndFlow::finish(PaymentCompletion paid, PaymentEndScreen screen)
{
    // Copied: the end goes on whatever becomes of its owner meanwhile.
    const PaymentEndServices services = m_services;
    bool printed = false;
    if (screen.customerReceipt && services.printManager && paid.order.isWeborder != true
        && terminalSays(services.config, &TerminalDetails::customerReceipt)) {
        const std::shared_ptr<PrintManager> printing = services.printManager();
        const QString orderId = paid.order.id;
        const std::function<QCoro::Task<bool>()> body
            = [printing, orderId] { return printReceiptWith(printing, orderId); };
        try {
            printed = co_await services.config->settingsSafety().operation(body);
        } catch (...) {
            // The payment stands; the print ledger keeps what did not print for staff.
            utils::logError(std::current_exception());
        }
        if (!printed) {
            utils::logWarning(QStringLiteral("The customer receipt did not reach its printer"),
                { { QStringLiteral("orderId"), orderId } });
        }
    }
    if (paid.openDrawer) {
        // Not waited for: the pulse holds its connection for a while and runs on by itself.
        paid.openDrawer();
    }
    if (!screen.showSuccess) {
        co_return;
    }
    PaymentSuccessData data;
    data.totalPence = paid.totalPence;
    data.tenderedPence = paid.tenderedPence;
    data.order = std::move(paid.order);
    data.viaCardReader = paid.viaCardReader;
    data.showNewOrder = screen.showNewOrder;
    data.customerReceiptPrinted = printed;
    screen.showSuccess(std::move(data));
}
