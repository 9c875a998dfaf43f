/*
 * Shows the waiting screen while a started refund runs on the Viva terminal, and returns how it
 * ended. show builds the screen around a VivaRefundDialogState and starts waitForResult on the
 * service; the arriving result closes the route. The cancel button only asks the service to
 * cancel, and the screen stays up until a result comes. The state's one flag, read through
 * cancelling(), drives both the text and the button.
 */
#include "pages/payment/refund/viva_refund_dialog.h"

#include "services/server_reader_session.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_text.h"
#include "utils/log_categories.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {

constexpr qreal kVivaRefundWidth = 440;
constexpr qreal kVivaRefundSpinner = 28;

const QString kFollowTerminal = QStringLiteral(
    "Follow the instructions on the Viva terminal. Keep this screen open until the refund "
    "finishes.");
const QString kCancellingRefund = QStringLiteral("Cancelling the refund on the Viva terminal...");

} // namespace

VivaRefundDialogState::VivaRefundDialogState(
    std::shared_ptr<VivaRefundService> service, VivaRefundStart start, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_start(std::move(start))
{ }

QCoro::Task<void> VivaRefundDialogState::cancel()
{
    // One request at a time: a second tap while a cancel is under way is dropped.
    if (m_cancelling) {
        co_return;
    }
    m_cancelling = true;
    Q_EMIT changed();
    // Taken before the wait, as the screen and this object with it may be gone afterwards. The
    // local service pointer likewise keeps the service alive without relying on the member.
    const QPointer<VivaRefundDialogState> self(this);
    const std::shared_ptr<VivaRefundService> service = m_service;
    std::exception_ptr failure;
    try {
        co_await service->cancel(m_start);
    } catch (...) {
        failure = std::current_exception();
    }
    // After an accepted cancel the flag stays set, so the button remains disabled until the result
    // closes the screen.
    if (!failure) {
        co_return;
    }
    qCDebug(lcCardReader).noquote()
        << QStringLiteral("[Viva] refund cancel failed: ") + reader_session::messageOf(failure);
    // A failed cancel clears the flag, which brings back the first text and enables the button for
    // another try.
    if (self) {
        m_cancelling = false;
        Q_EMIT changed();
    }
}

namespace VivaRefundDialog {

QCoro::Task<VivaRefundResult> show(QWidget *context, QString amountText, VivaRefundStart start,
    std::shared_ptr<VivaRefundService> service)
{
    // The captures by reference point to parameters in the coroutine's frame, which outlasts the
    // wait below.
    const std::function<QWidget *(PosDialogRoute *)> build = [&](PosDialogRoute *route) {
        const QPointer<PosDialogRoute> r(route);
        auto *body = new QWidget;
        // body is the state's parent, so the state goes when the screen does and the guarded
        // pointers to it turn null.
        auto *state = new VivaRefundDialogState(service, start, body);
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(new PosSpinner(kVivaRefundSpinner, body), 0, Qt::AlignTop);
        auto *text = posStyledLabel(kFollowTerminal, PosText::body(), body);
        text->setObjectName(QStringLiteral("vivaRefundText"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        auto *cancel = new PosButton(
            QStringLiteral("Cancel refund"), PosButtonKind::outline, PosButtonSize::lg);
        cancel->setObjectName(QStringLiteral("vivaRefundCancel"));
        const QPointer<VivaRefundDialogState> s(state);
        QObject::connect(cancel, &PosPressable::clicked, body, [s] {
            if (s) {
                // The coroutine is started and not awaited; cancel deals with its own failure, so
                // the callback has nothing to do.
                QCoro::connect(s->cancel(), s.data(), [] {});
            }
        });
        QObject::connect(state, &VivaRefundDialogState::changed, body, [s, text, cancel] {
            text->setText(s->cancelling() ? kCancellingRefund : kFollowTerminal);
            cancel->setEnabled(!s->cancelling());
        });
        // The wait belongs to no widget: it goes on when the screen goes, its answer then unheard.
        QCoro::connect(service->waitForResult(start), route, [r](VivaRefundResult result) {
            if (r) {
                r->close(QVariant::fromValue(result));
            }
        });
        PosDialogShellInputs in;
        in.title = QStringLiteral("Refunding %1 to the card").arg(amountText);
        in.body = body;
        in.actions = { cancel };
        in.width = kVivaRefundWidth;
        auto *shell = new PosDialogShell(in);
        shell->setObjectName(QStringLiteral("vivaRefundDialog"));
        return shell;
    };
    auto shown = pos_dialog::show(context, build, false);
    const std::optional<QVariant> answer = co_await std::move(shown);
    if (answer && answer->canConvert<VivaRefundResult>()) {
        co_return answer->value<VivaRefundResult>();
    }
    // A screen that closed without a result says nothing about the money, so the outcome is
    // unknown and not cancelled.
    co_return VivaRefundResult { VivaRefundOutcome::unknown, VivaRefundResult::kScreenClosed };
}

} // namespace VivaRefundDialog
