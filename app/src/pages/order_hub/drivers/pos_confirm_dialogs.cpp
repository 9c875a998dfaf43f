/*
 * Builds the two yes/no dialogs, for completing a batch of paid orders and for failing one order,
 * and lets a coroutine await the answer. Each static show wraps its dialog's constructor in a
 * factory and gives it to showConfirm, which opens it as a closable route and reduces the closing
 * value to a bool. Both constructors take their content from confirmInputs, so button order and
 * object names are the same in both. A button here only runs the callback it was given; under
 * show, that callback is what closes the route.
 */
#include "pages/order_hub/drivers/pos_confirm_dialogs.h"

#include "pages/order_hub/drivers/driver_dialog_route.h"

#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QLabel>
#include <QPointer>

namespace {

// The confirm button comes ready-made because its label and kind differ per dialog. The widgets
// are made without a parent and travel in the returned inputs.
PosDialogShellInputs confirmInputs(const QString &title, const QString &body,
    const QString &keepLabel, std::function<void()> onKeep, PosButton *confirm,
    std::function<void()> onConfirm)
{
    PosDialogShellInputs in;
    in.title = title;
    in.width = 460;
    QLabel *text = posStyledLabel(
        body, PosText::body().withColor(PosColors::muted).withLineHeight(1.5), nullptr);
    text->setObjectName(QStringLiteral("confirmBody"));
    text->setWordWrap(true);
    in.body = text;
    auto *keep = new PosButton(keepLabel, PosButtonKind::outline, PosButtonSize::lg);
    keep->setObjectName(QStringLiteral("confirmKeep"));
    // The button is also the connection's context, so the handler and its copied callback go away
    // with it.
    QObject::connect(keep, &PosButton::clicked, keep, [onKeep] {
        if (onKeep) {
            onKeep();
        }
    });
    confirm->setObjectName(QStringLiteral("confirmGo"));
    QObject::connect(confirm, &PosButton::clicked, confirm, [onConfirm] {
        if (onConfirm) {
            onConfirm();
        }
    });
    in.actions = { keep, confirm };
    return in;
}

QCoro::Task<bool> showConfirm(
    QWidget *context, std::function<QWidget *(std::function<void()>, std::function<void()>)> make)
{
    std::function<QWidget *(driver_dialogs::Close)> build = [make](driver_dialogs::Close close) {
        // Both buttons close with a value, which keeps an answer apart from a close that carries
        // none.
        return make([close] { close(QVariant(false)); }, [close] { close(QVariant(true)); });
    };
    QCoro::Task<std::optional<QVariant>> shown
        = driver_dialogs::showClosable(context, std::move(build));
    const std::optional<QVariant> closed = co_await std::move(shown);
    // A close without a value counts as no, like an explicit false.
    co_return closed && closed->toBool();
}

} // namespace

PosCompleteAllDialog::PosCompleteAllDialog(int count, const QString &body,
    std::function<void()> onCancel, std::function<void()> onConfirm, QWidget *parent)
    : PosDialogShell(
        confirmInputs(title(count), body, QStringLiteral("Cancel"), std::move(onCancel),
            new PosButton(QStringLiteral("Complete ") + QString::number(count),
                PosButtonKind::primary, PosButtonSize::lg),
            std::move(onConfirm)),
        parent)
{
    setObjectName(QStringLiteral("posCompleteAllDialog"));
}

QString PosCompleteAllDialog::title(int count)
{
    // 1 gives "Complete 1 paid order?", 3 gives "Complete 3 paid orders?".
    return QStringLiteral("Complete ") + QString::number(count) + QStringLiteral(" paid order")
        + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral("?");
}

QCoro::Task<bool> PosCompleteAllDialog::show(QWidget *context, int count, QString body)
{
    // The factory holds its own copies of count and body, so it does not lean on this frame.
    std::function<QWidget *(std::function<void()>, std::function<void()>)> make
        = [count, body](std::function<void()> no, std::function<void()> yes) {
              return new PosCompleteAllDialog(count, body, std::move(no), std::move(yes));
          };
    QCoro::Task<bool> shown = showConfirm(context, std::move(make));
    co_return co_await std::move(shown);
}

PosFailOrderDialog::PosFailOrderDialog(const std::optional<QString> &orderNumber,
    std::function<void()> onKeep, std::function<void()> onFail, QWidget *parent)
    : PosDialogShell(
        confirmInputs(title(orderNumber), kBody, QStringLiteral("Keep order"), std::move(onKeep),
            new PosButton(QStringLiteral("Fail order"), PosButtonKind::danger, PosButtonSize::lg),
            std::move(onFail)),
        parent)
{
    setObjectName(QStringLiteral("posFailOrderDialog"));
}

QString PosFailOrderDialog::title(const std::optional<QString> &orderNumber)
{
    // The number goes in as it is, so it must bring its own "#": "#1234" gives "Fail order
    // #1234?".
    return orderNumber ? QStringLiteral("Fail order ") + *orderNumber + QStringLiteral("?")
                       : QStringLiteral("Fail this order?");
}

QCoro::Task<bool> PosFailOrderDialog::show(QWidget *context, std::optional<QString> orderNumber)
{
    std::function<QWidget *(std::function<void()>, std::function<void()>)> make
        = [orderNumber](std::function<void()> no, std::function<void()> yes) {
              return new PosFailOrderDialog(orderNumber, std::move(no), std::move(yes));
          };
    QCoro::Task<bool> shown = showConfirm(context, std::move(make));
    co_return co_await std::move(shown);
}
