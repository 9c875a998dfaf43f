#pragma once

#include "shared/components/hub_refund_pieces.h"

#include <functional>
#include <memory>

class AppConfig;
class PrinterService;
class VivaRefundService;

// The order hub's refund pieces on this terminal: the refund dialog as the picker, the Viva card
// refund with its waiting screen, and the refund receipt on the customer printer.
class RefundHubPieces final : public HubRefundPieces
{
public:
    RefundHubPieces(std::shared_ptr<AppConfig> config,
        std::function<std::shared_ptr<VivaRefundService>()> vivaRefunds,
        std::function<std::shared_ptr<PrinterService>()> printer);

    QCoro::Task<std::optional<HubRefundChoice>> pick(
        QPointer<QWidget> context, Order order) override;
    QCoro::Task<VivaRefundStart> startVivaRefund(QString orderId, std::optional<QString> chargeId,
        qint64 paymentMethodId, QString managerPin, MinorUnits total) override;
    QCoro::Task<HubVivaRefundEnd> showVivaRefund(
        QPointer<QWidget> context, QString amountText, VivaRefundStart start) override;
    // Throws when the receipt could not be prepared (staff were already shown why).
    QCoro::Task<void> printRefundReceipt(Order order, HubRefundChoice choice) override;

private:
    std::shared_ptr<AppConfig> m_config;
    std::function<std::shared_ptr<VivaRefundService>()> m_vivaRefunds;
    std::function<std::shared_ptr<PrinterService>()> m_printer;
};
