#pragma once

#include "payment_fixture.h"
#include "recording_payment_ui.h"

#include "pages/payment/model/payment_screen_controller.h"
#include "server/json/reading_thread.h"

namespace payment_test {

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
        screen = showScreen(ui, std::move(shown), std::move(methods),
            { NoteValue { 5 }, NoteValue { 10 }, NoteValue { 20 } });
        return *screen;
    }

    // Moves the cart for the reader, with a leg taken on it or not, as the reader route leaves it.
    void movedForTheReader(bool legPaid)
    {
        screen->state().setMovedToAwaitingPayment(true);
        screen->state().setReaderLegPaid(legPaid);
    }

    QStringList statusPuts() const { return payment_test::statusPuts(server); }
    int confirms() const { return int(server.requestsTo("POST", kConfirm).size()); }

    RecordingPaymentUi ui;
    std::unique_ptr<PaymentScreenController> screen;
};

} // namespace payment_test
