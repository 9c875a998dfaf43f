/*
 * Joins a PIN pad to the state object that checks the PIN, and turns the outcome into the value
 * the dialog route closes with. Taps go to the state, whose changed() signal redraws the pad and
 * whose verified() and keyRefused() signals close the route. The static functions open the dialog,
 * await that value and tell the outcomes apart by its type: text is an approved PIN, a bool is a
 * refused key and no value is a cancel.
 */
#include "shared/components/manager_pin_dialog.h"

#include "server/auth_service.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/components/pos_dialog.h"

#include <QPointer>

#include <stdexcept>

namespace {
// The value the dialog closes with when the key, not the PIN, was refused (a PIN is text).
constexpr bool kClosedForRefusedKey = true;
} // namespace

ManagerPinDialog::ManagerPinDialog(const QString &reason, std::shared_ptr<AuthService> auth,
    PosDialogRoute *route, QWidget *parent, ManagerPinDialogState::KeyCheck keyCheck)
    : PosPinPadView(parent)
    , m_state(new ManagerPinDialogState(std::move(auth), this))
{
    m_state->setKeyCheck(std::move(keyCheck));
    setObjectName(QStringLiteral("managerPinDialog"));
    setTitle(tr("Manager PIN needed"));
    setMessage(reason);
    setPinLength(ManagerPinDialogState::kPinLength);
    setOnDigit([this](QString digit) { m_state->onDigit(digit); });
    setOnBackspace([this] { m_state->onBackspace(); });
    // The handlers hold the route through a QPointer, so one that runs after the route has been
    // destroyed skips the close.
    const QPointer<PosDialogRoute> owner(route);
    setOnCancel([this, owner] {
        // Closing the state first wipes the entry and makes it drop an answer still on its way,
        // even when the route is already gone.
        m_state->close();
        if (owner) {
            owner->close();
        }
    });
    connect(m_state, &ManagerPinDialogState::verified, this, [this, owner](const QString &pin) {
        // This clears the state's own entry; `pin` refers to the copy that submit() holds, so it
        // can still be handed to the route below.
        m_state->close();
        if (owner) {
            owner->close(QVariant(pin));
        }
    });
    connect(m_state, &ManagerPinDialogState::keyRefused, this, [this, owner] {
        m_state->close();
        if (owner) {
            owner->close(QVariant(kClosedForRefusedKey));
        }
    });
    // Drawn after the tap that caused it has finished: the pad remakes its keys when checking
    // starts or ends, and the key being tapped must not go away under its own press.
    connect(m_state, &ManagerPinDialogState::changed, this, &ManagerPinDialog::refresh,
        Qt::QueuedConnection);
    // changed() reports only later changes, so the first picture is drawn here.
    refresh();
}

void ManagerPinDialog::refresh()
{
    setFilled(m_state->enteredCount());
    setError(m_state->error());
    setChecking(m_state->checking());
}

QCoro::Task<std::optional<QString>> ManagerPinDialog::showForPin(
    QWidget *context, QString reason, std::shared_ptr<AuthService> auth)
{
    // In a coroutine the exception is kept in the task and reaches the caller when it awaits the
    // result.
    if (!auth) {
        throw std::invalid_argument("The manager PIN dialog needs a service to check the PIN.");
    }
    // The builder is named before the await: a lambda written inside a co_await operand is
    // destroyed twice by g++ 12.
    std::function<QWidget *(PosDialogRoute *)> builder = [reason, auth](PosDialogRoute *route) {
        return new ManagerPinDialog(reason, auth, route);
    };
    QCoro::Task<std::optional<QVariant>> dialog
        = pos_dialog::show(context, std::move(builder), false);
    const std::optional<QVariant> result = co_await std::move(dialog);
    // The type is tested because toString() would turn a bool into the text "true", which would
    // then pass for a PIN.
    if (!result || result->typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return result->toString();
}

QCoro::Task<ManagerPinDialog::PairingApproval> ManagerPinDialog::showForPairing(QWidget *context,
    QString reason, std::shared_ptr<AuthService> auth, ManagerPinDialogState::KeyCheck keyCheck)
{
    if (!auth) {
        throw std::invalid_argument("The manager PIN dialog needs a service to check the PIN.");
    }
    std::function<QWidget *(PosDialogRoute *)> builder
        = [reason, auth, keyCheck](PosDialogRoute *route) {
              return new ManagerPinDialog(reason, auth, route, nullptr, keyCheck);
          };
    QCoro::Task<std::optional<QVariant>> dialog
        = pos_dialog::show(context, std::move(builder), false);
    const std::optional<QVariant> result = co_await std::move(dialog);
    if (!result) {
        co_return PairingApproval::cancelled;
    }
    // Only the refused-key handler closes the route with a value that is not text, so with the
    // cancel dealt with above the type settles the answer.
    co_return result->typeId() == QMetaType::QString ? PairingApproval::manager
                                                     : PairingApproval::keyRefused;
}

QCoro::Task<bool> ManagerPinDialog::show(
    QWidget *context, QString reason, std::shared_ptr<AuthService> auth)
{
    QCoro::Task<std::optional<QString>> dialog
        = showForPin(context, std::move(reason), std::move(auth));
    const std::optional<QString> pin = co_await std::move(dialog);
    // The PIN is dropped here; the caller learns only that one was approved.
    co_return pin.has_value();
}
