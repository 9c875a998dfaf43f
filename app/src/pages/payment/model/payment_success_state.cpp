#include "pages/payment/model/payment_success_state.h"

#include "pages/payment/model/split_arithmetic.h"
#include "peripheral/printer_service.h"
#include "server/order_service.h"
#include "services/terminal_settings_safety.h"
#include "utils/logging.h"
#include "utils/money.h"

#include <QPointer>

#include <algorithm>

PaymentSuccessState::PaymentSuccessState(PaymentSuccessData data, QString currencySymbol,
    TerminalNotes notes, std::shared_ptr<Timers> timers, QObject *parent)
    : QObject(parent)
    , m_data(std::move(data))
    , m_symbol(std::move(currencySymbol))
    , m_notes(notes)
    , m_timers(timers ? std::move(timers) : Timers::eventLoop())
{
    watchDrawer();
}

PaymentSuccessState::PaymentSuccessState(PaymentSuccessData data, QString currencySymbol,
    std::shared_ptr<Timers> timers, PaymentSuccessServices services, QObject *parent)
    : PaymentSuccessState(std::move(data), std::move(currencySymbol),
        services.terminalFlags ? services.terminalFlags() : TerminalNotes {}, std::move(timers),
        parent)
{
    m_services = std::move(services);
}

void PaymentSuccessState::watchDrawer()
{
    if (!m_data.drawer) {
        return;
    }
    const QPointer<PaymentSuccessState> self(this);
    // The pulse may end after the screen showed: the screen says so then, and stays until staff
    // close it, so the word is not gone before it is read.
    m_data.drawer->onSettled([self] {
        if (!self || !self->m_data.drawer->failed() || self->m_closing) {
            return;
        }
        self->cancelAutoClose();
    });
}

void PaymentSuccessState::start()
{
    m_secondsLeft = kSeconds;
    if (m_data.drawer && m_data.drawer->failed()) {
        return;
    }
    arm();
}

void PaymentSuccessState::arm()
{
    const QPointer<PaymentSuccessState> self(this);
    m_tick = m_timers->after(kTick, [self] {
        if (!self || !self->m_tick) {
            return;
        }
        --self->m_secondsLeft;
        if (self->m_secondsLeft < 1) {
            self->m_tick.reset();
            self->requestClose();
            return;
        }
        self->arm();
        Q_EMIT self->changed();
    });
}

void PaymentSuccessState::requestClose()
{
    if (m_closing) {
        return;
    }
    m_closing = true;
    m_tick.reset();
    Q_EMIT closeRequested();
}

void PaymentSuccessState::cancelAutoClose()
{
    m_tick.reset();
    Q_EMIT changed();
}

bool PaymentSuccessState::canPrintAgain() const
{
    return m_services.orders && m_services.printers;
}

QCoro::Task<void> PaymentSuccessState::printAgain()
{
    if (m_printing || m_closing || !canPrintAgain()) {
        co_return;
    }
    const QPointer<PaymentSuccessState> self(this);
    m_printing = true;
    // A slow print does not race the countdown.
    cancelAutoClose();
    const QPointer<TerminalSettingsSafety> gate = m_services.gate;
    std::function<QCoro::Task<void>()> body = [self]() -> QCoro::Task<void> {
        if (self) {
            co_await self->printReceipt();
        }
    };
    if (gate) {
        co_await gate->operation(body);
    } else {
        co_await body();
    }
    if (self) {
        requestClose();
    }
}

QCoro::Task<void> PaymentSuccessState::printReceipt()
{
    // Held here: the print goes on if the screen goes meanwhile.
    const QString orderId = m_data.order.id;
    const std::shared_ptr<OrderService> orders = m_services.orders();
    const std::shared_ptr<PrinterService> printers = m_services.printers();
    try {
        const Order receipt = co_await orders->getReceipt(orderId);
        co_await printers->printCustomer(receipt);
    } catch (...) {
        utils::logError(std::current_exception());
    }
}

std::optional<QString> PaymentSuccessState::legWord(const Payment &leg)
{
    if (!leg.paymentMethod) {
        return std::nullopt;
    }
    const QString name = leg.paymentMethod->paymentName.trimmed().toLower();
    if (name == QLatin1String("stripe") || name == QLatin1String("viva")) {
        return QStringLiteral("card reader");
    }
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<QString> PaymentSuccessState::methodWord() const
{
    const QList<Payment> payments = m_data.order.orderPayments.value_or(QList<Payment> {});
    if (!payments.isEmpty()) {
        if (const std::optional<QString> word = legWord(payments.last())) {
            return word;
        }
    }
    if (m_data.viaCardReader) {
        return QStringLiteral("card reader");
    }
    return std::nullopt;
}

PosPaymentCompleteModel PaymentSuccessState::model() const
{
    const auto money = [this](MinorUnits minor) { return money::format(m_symbol, minor); };
    PosPaymentCompleteModel m;
    m.title = QStringLiteral("Paid \u00b7 order #%1").arg(m_data.order.orderId);
    QStringList notes;
    if (m_data.drawer && m_data.drawer->failed()) {
        // First: the cash is not where staff expect it.
        notes << DrawerOutcome::kNotOpenedText;
    }
    if (m_notes.customerReceipt && m_data.customerReceiptPrinted) {
        notes << QStringLiteral("customer receipt printed");
    }
    if (m_notes.kitchen) {
        // Claimed only once the ticket reached the kitchen printer (a held ticket waits in
        // Print history); read again at every tick of the countdown.
        const bool printed = m_notes.kitchenPrinted && m_notes.kitchenPrinted(m_data.order.id);
        notes << (printed ? QStringLiteral("kitchen has the ticket")
                          : QStringLiteral("kitchen ticket not printed yet"));
    }
    if (!notes.isEmpty()) {
        QString subtitle = notes.join(QStringLiteral(" \u00b7 "));
        subtitle[0] = subtitle[0].toUpper();
        m.subtitle = subtitle;
    }
    m.totalText = money(m_data.totalPence);
    // The change as it was sent with the payment: what was handed over beyond what was booked.
    MinorUnits change = cash_tender::changeFor(m_data.tenderedPence, m_data.totalPence);
    // A payment of several legs (a split) names each with what was handed over for it (a cash
    // leg's amount and its change), as the order lists them, so that they add up to the paid
    // figure beside them; the change given on any of them shows below.
    QList<Payment> legs;
    MinorUnits legsTotal = 0;
    for (const Payment &leg : m_data.order.orderPayments.value_or(QList<Payment> {})) {
        if (money::fromDecimal(leg.amount) > 0) {
            legs << leg;
            legsTotal += money::fromDecimal(leg.amount);
        }
    }
    if (legs.size() > 1 && legsTotal == m_data.totalPence) {
        QStringList named;
        MinorUnits legsChange = 0;
        for (const Payment &leg : legs) {
            const MinorUnits legChange = leg.change ? money::fromDecimal(*leg.change) : 0;
            const QString amount = money(money::fromDecimal(leg.amount) + legChange);
            const std::optional<QString> word = legWord(leg);
            named << (word ? *word + QLatin1Char(' ') + amount : amount);
            legsChange += legChange;
        }
        change = std::max(change, legsChange);
        m.paidLabel = QStringLiteral("Paid \u00b7 ") + named.join(QStringLiteral(" \u00b7 "));
        m.paidText = money(m_data.totalPence + change);
    } else {
        const std::optional<QString> word = methodWord();
        m.paidLabel = word ? QStringLiteral("Paid \u00b7 ") + *word : QStringLiteral("Paid");
        m.paidText = money(m_data.tenderedPence);
        if (m_data.viaCardReader) {
            change = 0;
        }
    }
    if (change > 0) {
        m.changeText = money(change);
    }
    m.primaryLabel = m_data.showNewOrder ? QStringLiteral("New order") : QStringLiteral("Close");
    if (counting()) {
        m.secondsLeft = m_secondsLeft;
    }
    m.progress = static_cast<double>(m_secondsLeft) / kSeconds;
    return m;
}
