#pragma once

#include "payment_fixture.h"

#include "pages/payment/model/payment_screen_controller.h"
#include "server/json/reading_thread.h"

#include "recording_screen_ui.h"

namespace payment_test {

// The payment screen's port as a test sees it: every request in order in `calls`, answered as
// the test set.
class RecordingPaymentUi final : public testing_support::RecordingScreenUi<PaymentUi>
{
public:
    QCoro::Task<std::optional<bool>> askSendPartPaid(QString paidText, QString owedText) override
    {
        calls << QStringLiteral("part paid: %1 paid, %2 owed").arg(paidText, owedText);
        const std::optional<bool> answer = sendPartPaid;
        co_return answer;
    }
    QCoro::Task<std::optional<MinorUnits>> askLegAmount(
        MinorUnits amount, QString subtitle) override
    {
        calls << QStringLiteral("leg amount: %1 %2").arg(subtitle).arg(amount);
        const std::optional<MinorUnits> answer = legAmount;
        co_return answer;
    }
    QCoro::Task<std::optional<ItemSplit>> editItemSplit(
        ItemSplit, GuestBillPrint, ItemSplitContext) override
    {
        calls << QStringLiteral("item split");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Order>> openDiscounts(Order order) override
    {
        calls << QStringLiteral("discounts: ") + order.id;
        co_return std::nullopt;
    }
    void closeScreen(bool answer) override
    {
        calls << QStringLiteral("close: %1").arg(answer ? "sent unpaid" : "plain");
        closedWith = answer;
    }

    std::optional<bool> sendPartPaid;
    std::optional<MinorUnits> legAmount;
    std::optional<bool> closedWith;
};

inline const PaymentMethodDto kCash = method(1, "Cash", "cash");
inline const PaymentMethodDto kCard = method(2, "Card", "card");
inline const PaymentMethodDto kReader = method(3, "Stripe", "stripe");
inline const PaymentMethodDto kPayLater = method(4, "Pay later", "pay_later");
inline const PaymentMethodDto kVoucher = method(5, "Voucher", "voucher");

// The methods of trail() entries.
inline const QString kPost = QStringLiteral("POST ");
inline const QString kGet = QStringLiteral("GET ");

inline Order cart(double total = 12.5)
{
    return order(total, total, OrderStatus::cart);
}

// The payment screen's controller over the fake back office, its port recorded.
class PaymentScreenFixture : public PaymentFixture
{
protected:
    ~PaymentScreenFixture() override
    {
        screen.reset();
        // A close may still send the order it stranded, retrying on the fixture's timers: that
        // runs to its end here, or it would wait past the test for timers nobody fires.
        for (int round = 0; round < 16; ++round) {
            testing_support::spin();
            testing_support::waitUntil([&] { return client->unfinishedRequests().isEmpty(); });
            // An answer being read hands its records over with the next events.
            reading_thread::finishReadings(std::chrono::seconds(5));
            testing_support::spin();
            const std::vector<std::chrono::milliseconds> armed = timers->armed();
            if (armed.empty()) {
                break;
            }
            for (const std::chrono::milliseconds delay : armed) {
                timers->fire(delay);
            }
            testing_support::spin(); // the wait ends with the events the timer posted
        }
    }

    PaymentScreenController &show(
        Order shown, QList<PaymentMethodDto> methods = { kCash, kCard, kReader, kPayLater })
    {
        PaymentInfoData info;
        info.noteValues = { NoteValue { 5 }, NoteValue { 10 }, NoteValue { 20 } };
        info.paymentMethods = std::move(methods);
        PaymentDialog::Callbacks callbacks;
        callbacks.onPaymentComplete = [this](PaymentCompletion c) { completions.push_back(c); };
        PaymentScreenServices screens;
        screens.payment = [this] { return services(); };
        // The fixture's own split controller, which it keeps.
        screens.splits = std::shared_ptr<PaymentController>(std::shared_ptr<void>(), &controller);
        screen = std::make_unique<PaymentScreenController>(
            ui, screens, std::move(shown), std::move(info), std::move(callbacks));
        return *screen;
    }

    // Moves the cart for the reader, with a leg taken on it or not, as the reader route leaves it.
    void movedForTheReader(bool legPaid)
    {
        screen->state().setMovedToAwaitingPayment(true);
        screen->state().setReaderLegPaid(legPaid);
    }

    QStringList statusPuts() const
    {
        QStringList out;
        for (const testing_support::RecordedRequest &r : server.requestsTo("PUT", kOrder)) {
            out << QJsonDocument::fromJson(r.body)
                       .object()
                       .value(QStringLiteral("order"))
                       .toObject()
                       .value(QStringLiteral("order_status"))
                       .toString();
        }
        return out;
    }
    int confirms() const { return int(server.requestsTo("POST", kConfirm).size()); }

    RecordingPaymentUi ui;
    std::unique_ptr<PaymentScreenController> screen;
};

} // namespace payment_test
