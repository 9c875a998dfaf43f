/*
 * Builds the two card messages that staff have to answer on the payment screen. build() returns a
 * plain widget to sit inside that screen, its buttons wired straight to the caller's callbacks, so
 * it closes nothing by itself. notice() instead opens a dialog over the context and suspends the
 * calling coroutine until that dialog has closed. Both fill a PosDialogShell with a muted text and
 * differ mainly in who ends them.
 */
#include "pages/payment/pos_card_pending_view.h"

#include "shared/components/pos_dialog.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pos_card_pending_view {

QString message(const QString &statusText)
{
    return statusText
        + QStringLiteral("\n\nKeep this screen open. Retry checks the same payment and records "
                         "it; it does not collect another card payment.");
}

// The body and both buttons are created without a parent and reach the shell through its inputs;
// the host only centres that shell in whatever space it is given.
QWidget *build(const QString &statusText, std::function<void()> onClose,
    std::function<void()> onCheck, QWidget *parent)
{
    auto *host = new QWidget(parent);
    host->setObjectName(QStringLiteral("cardPendingView"));
    auto *layout = new QVBoxLayout(host);
    layout->setAlignment(Qt::AlignCenter);
    auto *body = posStyledLabel(message(statusText),
        PosText::label().withWeight(QFont::Normal).withColor(PosColors::muted).withLineHeight(1.5),
        nullptr);
    body->setObjectName(QStringLiteral("cardPendingMessage"));
    body->setWordWrap(true);
    auto *close = new PosDialogButton(false, QStringLiteral("Close (manager PIN)"), onClose);
    close->setObjectName(QStringLiteral("cardPendingClose"));
    auto *check = new PosDialogButton(true, QStringLiteral("Check and finish payment"), onCheck);
    check->setObjectName(QStringLiteral("cardPendingCheck"));
    PosDialogShellInputs in;
    in.title = QStringLiteral("Finish this card payment");
    in.body = body;
    in.actions = { close, check };
    in.width = 520;
    auto *shell = new PosDialogShell(in);
    shell->setObjectName(QStringLiteral("cardPendingDialog"));
    layout->addWidget(shell);
    return host;
}

// Title and text are taken by value: the coroutine's frame keeps them alive while it waits, and
// the builder below only refers to them.
QCoro::Task<void> notice(QWidget *context, QString title, QString text)
{
    std::function<QWidget *(PosDialogRoute *)> build = [&title, &text](PosDialogRoute *route) {
        const QPointer<PosDialogRoute> r(route);
        auto *body = posStyledLabel(text,
            PosText::label()
                .withWeight(QFont::Normal)
                .withColor(PosColors::muted)
                .withLineHeight(1.5),
            nullptr);
        body->setObjectName(QStringLiteral("cardNotRecordedMessage"));
        body->setWordWrap(true);
        // The weak pointer turns a tap that arrives after the route has gone into nothing.
        auto *ok = new PosDialogButton(true, QStringLiteral("OK"), [r] {
            if (r) {
                r->close(QVariant(true));
            }
        });
        ok->setObjectName(QStringLiteral("cardNotRecordedOk"));
        PosDialogShellInputs in;
        in.title = title;
        in.body = body;
        in.actions = { ok };
        in.width = 460;
        auto *shell = new PosDialogShell(in);
        shell->setObjectName(QStringLiteral("cardNotRecordedDialog"));
        return shell;
    };
    // The result is dropped, so the caller can't tell OK from any other way of closing.
    co_await pos_dialog::show(context, build, true);
}

} // namespace pos_card_pending_view
