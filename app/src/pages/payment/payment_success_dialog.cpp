#include "pages/payment/payment_success_dialog.h"

#include "pages/payment/payment_view_parts.h"
#include "pages/payment/pos_payment_complete_view.h"
#include "peripheral/printer_service.h"
#include "server/order_service.h"
#include "services/terminal_settings_safety.h"
#include "shared/components/pos_dialog.h"
#include "utils/logging.h"

#include <QVBoxLayout>

namespace payment_success {
namespace {

std::shared_ptr<Timers> &timers()
{
    static std::shared_ptr<Timers> chosen;
    return chosen;
}

// The screen on its route: holds the state, redraws the view on every change, prints again.
class PaymentSuccess : public QWidget
{
public:
    PaymentSuccess(PosDialogRoute *route, PaymentSuccessData data, QString symbol,
        PaymentSuccessServices services)
        : m_route(route)
        , m_services(std::move(services))
    {
        setObjectName(QStringLiteral("paymentSuccessDialog"));
        const TerminalNotes notes
            = m_services.terminalFlags ? m_services.terminalFlags() : TerminalNotes {};
        m_state
            = new PaymentSuccessState(std::move(data), std::move(symbol), notes, timers(), this);
        if (m_services.gate) {
            // No remote settings are applied while the screen is up.
            m_services.gate->registerCheck(this, [] { return true; });
        }
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        connect(m_state, &PaymentSuccessState::changed, this, &PaymentSuccess::rebuild);
        connect(m_state, &PaymentSuccessState::closeRequested, this, [this] {
            if (m_route) {
                m_route->close(QVariant(true));
            }
        });
        rebuild();
        m_state->start();
    }

    ~PaymentSuccess() override
    {
        if (m_services.gate) {
            m_services.gate->unregister(this);
        }
    }

private:
    void rebuild()
    {
        const QPointer<PaymentSuccess> self(this);
        std::function<void()> printAgain;
        if (m_services.orders && m_services.printers) {
            printAgain = [self] {
                if (self && !self->m_printing) {
                    QCoro::connect(self->printAndClose(), self.data(), [] {});
                }
            };
        }
        auto *view = new PosPaymentCompleteView(
            m_state->model(),
            [self] {
                if (self) {
                    self->m_state->requestClose();
                }
            },
            printAgain, this);
        payment_view_parts::swapView(this, m_view, view);
        adjustSize();
    }

    QCoro::Task<void> printAndClose()
    {
        const QPointer<PaymentSuccess> self(this);
        m_printing = true;
        const QPointer<TerminalSettingsSafety> gate = m_services.gate;
        std::function<QCoro::Task<void>()> body = [self]() -> QCoro::Task<void> {
            if (self) {
                co_await self->printAndCloseWithSettings();
            }
        };
        if (gate) {
            co_await gate->operation(body);
        } else {
            co_await body();
        }
    }

    QCoro::Task<void> printAndCloseWithSettings()
    {
        const QPointer<PaymentSuccess> self(this);
        m_state->cancelAutoClose();
        const QString orderId = m_state->data().order.id;
        const std::shared_ptr<OrderService> orders = m_services.orders();
        const std::shared_ptr<PrinterService> printers = m_services.printers();
        try {
            const Order receipt = co_await orders->getReceipt(orderId);
            co_await printers->printCustomer(receipt);
        } catch (...) {
            utils::logError(std::current_exception());
        }
        if (self) {
            m_state->requestClose();
        }
    }

    QPointer<PosDialogRoute> m_route;
    PaymentSuccessServices m_services;
    PaymentSuccessState *m_state = nullptr;
    PosPaymentCompleteView *m_view = nullptr;
    bool m_printing = false;
};

} // namespace

void useTimers(std::shared_ptr<Timers> chosen)
{
    timers() = std::move(chosen);
}

QCoro::Task<void> show(QWidget *context, PaymentScreenServices services, PaymentSuccessData data,
    std::function<void()> onClose)
{
    QString symbol = services.currencySymbol ? services.currencySymbol() : money::kDefaultSymbol;
    PaymentSuccessServices success = std::move(services.success);
    std::function<QWidget *(PosDialogRoute *)> build = [&data, &symbol, &success](
                                                           PosDialogRoute *route) {
        return new PaymentSuccess(route, std::move(data), std::move(symbol), std::move(success));
    };
    const QPointer<QWidget> guard(context);
    // However the screen goes (its own buttons, its countdown, or closed over it by a lock or a
    // navigation), the paid order must not stay on the till where Pay would take it again.
    co_await pos_dialog::show(context, build, false);
    if (guard && onClose) {
        onClose();
    }
}

} // namespace payment_success
