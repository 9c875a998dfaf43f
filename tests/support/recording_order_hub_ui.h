/*
 * Stands in for the order hub's dialogs so that its flows run without a window or a person. A
 * dialog call appends one line of text to the inherited `calls`, reads the matching answer field
 * and returns it without awaiting anything. A test therefore sets the answers before it starts an
 * action, and compares `calls` afterwards; the texts are what tests match, so rewording one breaks
 * them.
 */
#pragma once

// The order hub's UI port as a test sees it: every request of the hub's state is recorded in
// order in `calls`, and each dialog answers as the test set.
#include "pages/order_hub/model/order_hub_ui.h"
#include "recording_screen_ui.h"

#include <QStringList>

#include <optional>

namespace testing_support {

// Confirmations, the manager's PIN and the right to refund start out as a yes; the optional
// answers for shifts, cash and refunds start empty until a test fills them.
class RecordingOrderHubUi final : public RecordingScreenUi<OrderHubUi>
{
public:
    // Recorded as any toast; `untimed` says which of `notices` had no time of their own.
    void toastForItsTone(const ScreenNotice &notice) override
    {
        // The size is taken before toast() adds the notice, so it is the index the notice will
        // get: with two already there, 2 is stored.
        untimed << int(notices.size());
        toast(notice);
    }
    QCoro::Task<bool> confirmFail(std::optional<QString> orderNumber) override
    {
        calls << QStringLiteral("confirm fail: ") + orderNumber.value_or(QStringLiteral("?"));
        const bool answer = failAnswer;
        co_return answer;
    }
    // Only the eligible orders' ids are recorded, as in "confirm complete all: Ready [7,9]"; the
    // second list is ignored, and no eligible orders gives "[]".
    QCoro::Task<bool> confirmCompleteAll(
        QList<Order> eligible, QList<Order>, std::optional<QString> tabName) override
    {
        QStringList ids;
        for (const Order &o : eligible) {
            ids << o.id;
        }
        calls << QStringLiteral("confirm complete all: %1 [%2]")
                     .arg(tabName.value_or(QStringLiteral("?")), ids.join(QLatin1Char(',')));
        const bool answer = completeAllAnswer;
        co_return answer;
    }
    QCoro::Task<AssignDriverChoice> assignDriver(AssignDriverRequest request) override
    {
        calls << QStringLiteral("assign driver: %1 orders").arg(request.orders.size());
        const AssignDriverChoice answer = assignAnswer;
        co_return answer;
    }
    QCoro::Task<std::optional<MinorUnits>> startDriverShift() override
    {
        calls << QStringLiteral("start driver shift");
        const std::optional<MinorUnits> answer = shiftAmount;
        co_return answer;
    }
    // Shares `shiftAmount` with startDriverShift(), so a test that starts and ends a shift with
    // different amounts must change it in between.
    QCoro::Task<std::optional<MinorUnits>> endDriverShift(MinorUnits expected) override
    {
        calls << QStringLiteral("end driver shift: %1").arg(expected);
        const std::optional<MinorUnits> answer = shiftAmount;
        co_return answer;
    }
    QCoro::Task<std::optional<CollectShiftDialogResult>> collectDriverCash(
        QString driverName, QString) override
    {
        calls << QStringLiteral("collect cash: ") + driverName;
        const std::optional<CollectShiftDialogResult> answer = collectAnswer;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> requireManagerPin() override
    {
        calls << QStringLiteral("manager pin");
        const std::optional<QString> answer = managerPin;
        co_return answer;
    }
    // A plain query, not a dialog, so it leaves no trace in `calls`.
    bool canRefund() const override { return refunds; }
    QCoro::Task<std::optional<HubRefundChoice>> pickRefund(Order order) override
    {
        calls << QStringLiteral("pick refund: ") + order.id;
        const std::optional<HubRefundChoice> answer = refundChoice;
        co_return answer;
    }
    // Only the order id and the total are recorded; a test cannot check the other arguments
    // through `calls`.
    QCoro::Task<VivaRefundStart> startVivaRefund(
        QString orderId, std::optional<QString>, qint64, QString, MinorUnits total) override
    {
        calls << QStringLiteral("start card refund: %1 %2").arg(orderId).arg(total);
        const VivaRefundStart answer = vivaStart;
        co_return answer;
    }
    // The start value passed in is not recorded, and the outcome comes from `vivaEnd` whatever
    // `vivaStart` held, so a test sets the two to fit each other.
    QCoro::Task<HubVivaRefundEnd> showVivaRefund(QString amountText, VivaRefundStart) override
    {
        calls << QStringLiteral("card refund dialog: ") + amountText;
        const HubVivaRefundEnd answer = vivaEnd;
        co_return answer;
    }
    QCoro::Task<void> printRefundReceipt(Order order, HubRefundChoice) override
    {
        calls << QStringLiteral("refund receipt: ") + order.id;
        co_return;
    }

    // Indexes into `notices`, in the order the toasts came.
    QList<int> untimed;
    bool failAnswer = true;
    bool completeAllAnswer = true;
    AssignDriverChoice assignAnswer;
    std::optional<MinorUnits> shiftAmount;
    std::optional<CollectShiftDialogResult> collectAnswer;
    // The PIN a manager types; none: the PIN dialog was cancelled.
    std::optional<QString> managerPin = QStringLiteral("1234");
    bool refunds = true;
    std::optional<HubRefundChoice> refundChoice;
    VivaRefundStart vivaStart;
    HubVivaRefundEnd vivaEnd;
};

} // namespace testing_support
