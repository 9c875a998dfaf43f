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

// The opener's reaction to the paid order; a failure of it is the opener's, not the payment's.
QCoro::Task<void> tellOpener(std::function<QCoro::Task<void>(Order)> onPaid, Order paid)
{
    if (!onPaid) {
        co_return;
    }
    try {
        co_await onPaid(std::move(paid));
    } catch (...) {
        utils::logError(std::current_exception());
    }
}

} // namespace

PaymentEndFlow::PaymentEndFlow(PaymentEndServices services)
    : m_services(std::move(services))
{ }

QCoro::Task<void> PaymentEndFlow::finish(PaymentCompletion paid, PaymentDialog::Callbacks opener)
{
    // Copied: the end goes on whatever becomes of its owner meanwhile.
    const PaymentEndServices services = m_services;
    const std::function<QCoro::Task<void>(Order)> onPaid = opener.onPaid;
    co_await tellOpener(onPaid, paid.order);
    const PaymentEndOptions &options = opener.end;
    const bool wanted = !options.customerReceiptFor || options.customerReceiptFor(paid.order);
    bool printed = false;
    if (wanted && services.printManager && paid.order.isWeborder != true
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
    std::shared_ptr<DrawerOutcome> drawer;
    if (paid.openDrawer) {
        // Not waited for: the pulse holds its connection for a while and runs on by itself. The
        // complete screen tells what became of it once known.
        const std::function<void()> openDrawer = std::move(paid.openDrawer);
        drawer = std::move(paid.drawer);
        openDrawer();
    }
    if (services.showSuccess) {
        PaymentSuccessData data;
        data.totalPence = paid.totalPence;
        data.tenderedPence = paid.tenderedPence;
        data.order = std::move(paid.order);
        data.viaCardReader = paid.viaCardReader;
        data.showNewOrder = options.showNewOrder;
        data.customerReceiptPrinted = printed;
        data.drawer = std::move(drawer);
        co_await services.showSuccess(std::move(data));
    }
    if (opener.onEnded) {
        const std::function<void()> onEnded = opener.onEnded;
        onEnded();
    }
}
