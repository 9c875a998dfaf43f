/*
 * Opens the payment screen as a dialog and turns the way it closes into a yes or no for the
 * caller. The screen is built inside the route, takes over the cart, info and callbacks, and hands
 * its answer back through the route's result. A weak pointer to it is kept so that it can also be
 * closed from outside. If there is no tender to offer, a plain notice is shown instead and the
 * answer is no.
 */
#include "pages/payment/order_details_payment.h"

#include "pages/payment/payment_screen.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_text.h"

#include <QLabel>

namespace order_details_payment {

Payment::Payment(QWidget *context, PaymentScreenServices services)
    : m_context(context)
    , m_services(std::move(services))
{ }

QCoro::Task<bool> Payment::show(Order cart, PaymentInfoData info, Callbacks callbacks)
{
    if (!m_context || !m_services.splits) {
        co_return false;
    }
    if (info.paymentMethods.isEmpty()) {
        co_await showNoTenders();
        co_return false;
    }
    const PaymentScreenServices services = m_services;
    QPointer<QWidget> *screen = &m_screen;
    // The builder moves the parameters into the screen, so it can run only once. Its references
    // hold because the parameters live in the coroutine's frame until the await below ends.
    std::function<QWidget *(PosDialogRoute *)> build
        = [&cart, &info, &callbacks, &services, screen](PosDialogRoute *route) {
              auto *view = new PaymentScreen(
                  route, std::move(cart), std::move(info), std::move(callbacks), services);
              *screen = view;
              return view;
          };
    const std::optional<QVariant> closed = co_await pos_dialog::show(m_context, build, false);
    // A route that closes without a value counts as false.
    co_return closed && closed->toBool();
}

void Payment::close()
{
    // The pointer clears itself when the screen is destroyed, so a close with no screen up does
    // nothing.
    if (auto *screen = qobject_cast<PaymentScreen *>(m_screen.data())) {
        screen->finish();
    }
}

// Without a tender nothing can be taken: staff are told why, and Close is all there is.
QCoro::Task<void> Payment::showNoTenders()
{
    std::function<QWidget *(PosDialogRoute *)> build = [](PosDialogRoute *route) {
        // The button refers to the route weakly, so a click after the route has gone has no
        // effect.
        const QPointer<PosDialogRoute> r(route);
        auto *text = posStyledLabel(kNoTenders, PosText::body(), nullptr);
        text->setObjectName(QStringLiteral("paymentNoTenders"));
        text->setWordWrap(true);
        auto *close = new PosDialogButton(true, QStringLiteral("Close"), [r] {
            if (r) {
                r->close();
            }
        });
        close->setObjectName(QStringLiteral("paymentNoTendersClose"));
        PosDialogShellInputs in;
        in.title = QStringLiteral("Payment");
        in.body = text;
        in.actions = { close };
        return new PosDialogShell(in);
    };
    co_await pos_dialog::show(m_context, build, false);
}

} // namespace order_details_payment
