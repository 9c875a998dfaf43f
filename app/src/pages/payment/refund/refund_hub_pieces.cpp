/*
 * Carries out the order hub's refund steps with this terminal's dialogs, Viva service and printer,
 * translating between the hub's types and the local ones. pick turns the dialog's RefundResult
 * into a HubRefundChoice and tucks the full result inside, so that printRefundReceipt can take it
 * out again later. A Viva refund takes two calls: the VivaRefundStart that startVivaRefund returns
 * is what showVivaRefund needs to follow it.
 */
#include "pages/payment/refund/refund_hub_pieces.h"

#include "config/app_config.h"
#include "pages/payment/refund/refund_dialog.h"
#include "pages/payment/refund/viva_refund_dialog.h"
#include "peripheral/printer_service.h"
#include "services/viva_refund_service.h"

RefundHubPieces::RefundHubPieces(std::shared_ptr<AppConfig> config,
    std::function<std::shared_ptr<VivaRefundService>()> vivaRefunds,
    std::function<std::shared_ptr<PrinterService>()> printer)
    : m_config(std::move(config))
    , m_vivaRefunds(std::move(vivaRefunds))
    , m_printer(std::move(printer))
{ }

QCoro::Task<std::optional<HubRefundChoice>> RefundHubPieces::pick(
    QPointer<QWidget> context, Order order)
{
    // The guarded context may have died before the coroutine started; that counts as nothing
    // picked.
    if (!context) {
        co_return std::nullopt;
    }
    // Without a config there is no currency symbol to pass on, and symbolOr receives nullopt.
    const QString symbol = money::symbolOr(m_config ? m_config->currencySymbol() : std::nullopt);
    const std::optional<RefundResult> result
        = co_await RefundDialog::show(context.data(), std::move(order), symbol);
    if (!result) {
        co_return std::nullopt;
    }
    HubRefundChoice choice;
    choice.total = result->total;
    choice.paymentMethodId = result->paymentMethodId;
    choice.chargeId = result->chargeId;
    choice.isStripe = result->isStripe;
    choice.isViva = result->isViva;
    // The hub's fields have no room for the selected lines, so the whole result rides along for
    // the receipt.
    choice.pickerAnswer = *result;
    co_return choice;
}

QCoro::Task<VivaRefundStart> RefundHubPieces::startVivaRefund(QString orderId,
    std::optional<QString> chargeId, qint64 paymentMethodId, QString managerPin, MinorUnits total)
{
    // The service is asked for on each call, and the local shared pointer keeps it alive across
    // the wait.
    const std::shared_ptr<VivaRefundService> service = m_vivaRefunds();
    co_return co_await service->start(
        std::move(orderId), std::move(chargeId), paymentMethodId, std::move(managerPin), total);
}

QCoro::Task<HubVivaRefundEnd> RefundHubPieces::showVivaRefund(
    QPointer<QWidget> context, QString amountText, VivaRefundStart start)
{
    // With no window to show the wait on, the outcome is reported as unknown, not as declined or
    // cancelled, since the refund was already started.
    if (!context) {
        co_return HubVivaRefundEnd { HubVivaRefundOutcome::unknown,
            VivaRefundResult::kScreenClosed };
    }
    const VivaRefundResult result = co_await VivaRefundDialog::show(
        context.data(), std::move(amountText), std::move(start), m_vivaRefunds());
    HubVivaRefundEnd end;
    end.message = result.message;
    switch (result.outcome) {
    case VivaRefundOutcome::refunded:
        end.outcome = HubVivaRefundOutcome::refunded;
        break;
    case VivaRefundOutcome::declined:
        end.outcome = HubVivaRefundOutcome::declined;
        break;
    case VivaRefundOutcome::cancelled:
        end.outcome = HubVivaRefundOutcome::cancelled;
        break;
    case VivaRefundOutcome::unknown:
        end.outcome = HubVivaRefundOutcome::unknown;
        break;
    }
    co_return end;
}

QCoro::Task<void> RefundHubPieces::printRefundReceipt(Order order, HubRefundChoice choice)
{
    RefundResult result;
    // any_cast on a pointer gives null on a missing or different type instead of throwing, so a
    // choice without a RefundResult falls through to the else branch.
    if (const RefundResult *picked = std::any_cast<RefundResult>(&choice.pickerAnswer)) {
        result = *picked;
    } else {
        // A choice made elsewhere: the receipt shows the amount without lines.
        result.total = choice.total;
        result.paymentMethodId = choice.paymentMethodId;
        result.chargeId = choice.chargeId;
        result.isStripe = choice.isStripe;
        result.isViva = choice.isViva;
    }
    const std::shared_ptr<PrinterService> printer = m_printer();
    co_await printer->printRefundReceipt(std::move(order), std::move(result));
}
