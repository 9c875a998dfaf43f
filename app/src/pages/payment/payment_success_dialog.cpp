#include "pages/payment/payment_success_dialog.h"

#include "pages/payment/payment_view_parts.h"
#include "pages/payment/pos_payment_complete_view.h"
#include "services/terminal_settings_safety.h"
#include "shared/components/pos_dialog.h"

#include <QVBoxLayout>

namespace payment_success {
namespace {

std::shared_ptr<Timers> &timers()
{
    static std::shared_ptr<Timers> chosen;
    return chosen;
}

// The screen on its route: holds the state, redraws the view on every change and forwards the
// taps to it.
class PaymentSuccess : public QWidget
{
public:
    PaymentSuccess(PosDialogRoute *route, PaymentSuccessData data, QString symbol,
        PaymentSuccessServices services)
        : m_route(route)
        , m_gate(services.gate)
    {
        setObjectName(QStringLiteral("paymentSuccessDialog"));
        m_state = new PaymentSuccessState(
            std::move(data), std::move(symbol), timers(), std::move(services), this);
        if (m_gate) {
            // No remote settings are applied while the screen is up.
            m_gate->registerCheck(this, [] { return true; });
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
        if (m_gate) {
            m_gate->unregister(this);
        }
    }

private:
    void rebuild()
    {
        const QPointer<PaymentSuccess> self(this);
        std::function<void()> printAgain;
        if (m_state->canPrintAgain()) {
            printAgain = [self] {
                if (self) {
                    QCoro::connect(self->m_state->printAgain(), self.data(), [] {});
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

    QPointer<PosDialogRoute> m_route;
    QPointer<TerminalSettingsSafety> m_gate;
    PaymentSuccessState *m_state = nullptr;
    PosPaymentCompleteView *m_view = nullptr;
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
