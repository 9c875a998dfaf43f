#pragma once

#include "shared/payment/payment_dialog.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class OrderService;
class PrinterService;
class TerminalSettingsSafety;

// What the payment-complete view draws.
struct PosPaymentCompleteModel
{
    QString title; // "Paid · order #812"
    std::optional<QString> subtitle; // "Customer receipt printed · kitchen has the ticket"
    QString totalText;
    QString paidLabel; // "Paid · cash"
    QString paidText;
    std::optional<QString> changeText; // none: "Paid in full"
    QString primaryLabel; // "New order" or "Close"
    std::optional<int> secondsLeft; // none once the countdown stopped
    double progress = 1.0;
};

// The terminal settings the complete screen's note reads.
struct TerminalNotes
{
    bool customerReceipt = false;
    bool kitchen = false;
    // The order's kitchen ticket reached its printer here; none: it is never claimed.
    std::function<bool(const QString &orderId)> kitchenPrinted;
};

// What the payment-complete screen's "Print again" and its note use.
struct PaymentSuccessServices
{
    std::function<std::shared_ptr<OrderService>()> orders;
    std::function<std::shared_ptr<PrinterService>()> printers;
    // Holds remote settings back while the screen is up; none: nothing is held.
    QPointer<TerminalSettingsSafety> gate;
    // The registered terminal's "customer_receipt" and "kitchen"; none: neither.
    std::function<TerminalNotes()> terminalFlags;
};

// The payment-complete screen's state: the countdown from five seconds that closes the screen
// once (not once the payment's drawer did not open: staff are to read that), its stop, "Print
// again", and the model. Widget-free; the close goes out on
// closeRequested, once.
class PaymentSuccessState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSeconds = 5;
    static constexpr std::chrono::milliseconds kTick { 1000 };

    PaymentSuccessState(PaymentSuccessData data, QString currencySymbol, TerminalNotes notes,
        std::shared_ptr<Timers> timers, QObject *parent = nullptr);
    // The note is read from the services' terminal flags; "Print again" prints through them.
    PaymentSuccessState(PaymentSuccessData data, QString currencySymbol,
        std::shared_ptr<Timers> timers, PaymentSuccessServices services, QObject *parent = nullptr);

    // Starts the countdown.
    void start();
    int secondsLeft() const { return m_secondsLeft; }
    bool counting() const { return bool(m_tick); }
    bool closing() const { return m_closing; }
    const PaymentSuccessData &data() const { return m_data; }

    // Once: stops the countdown and announces the close.
    void requestClose();
    // Stops the countdown (the primary button loses its seconds).
    void cancelAutoClose();

    // The services can read and print the receipt.
    bool canPrintAgain() const;
    // "Print again": stops the countdown, reads the order's receipt, hands it to the customer
    // printer, then closes; once, however often it is tapped. A failed print is logged; the
    // screen still closes.
    QCoro::Task<void> printAgain();

    PosPaymentCompleteModel model() const;
    // The last payment's method in lower case ("stripe"/"viva": "card reader"), else "card
    // reader" for a reader payment, else none.
    std::optional<QString> methodWord() const;
    // A leg's tender as staff call it: its method's name in lower case, "card reader" for
    // "stripe" and "viva"; none without a method.
    static std::optional<QString> legWord(const Payment &leg);

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void arm();
    // A drawer that did not open stops the countdown and changes the note.
    void watchDrawer();
    QCoro::Task<void> printReceipt();

    PaymentSuccessData m_data;
    QString m_symbol;
    PaymentSuccessServices m_services;
    TerminalNotes m_notes;
    std::shared_ptr<Timers> m_timers;
    Timers::Handle m_tick;
    int m_secondsLeft = kSeconds;
    bool m_closing = false;
    bool m_printing = false;
};
