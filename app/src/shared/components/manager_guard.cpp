/*
 * Stands between a sensitive action and its start by waiting for the manager PIN dialog. One
 * function lets a signed-in manager pass without it and answers yes or no; the other asks
 * regardless of who is signed in and hands the PIN back.
 */
#include "shared/components/manager_guard.h"

#include "server/auth_service.h"
#include "server/dto/user.h"
#include "shared/components/manager_pin_dialog.h"

namespace manager_guard {

QCoro::Task<bool> requireManagerAuth(QPointer<QWidget> context,
    std::shared_ptr<const User> signedIn, std::shared_ptr<AuthService> auth, QString reason)
{
    if (signedIn && signedIn->isManager) {
        co_return true;
    }
    // ManagerPinDialog throws without a service, so a missing one is turned into a plain refusal
    // here.
    if (!context || !auth) {
        co_return false;
    }
    QCoro::Task<bool> dialog = ManagerPinDialog::show(context.data(), std::move(reason), auth);
    const bool approved = co_await std::move(dialog);
    co_return approved;
}

QCoro::Task<std::optional<QString>> requireManagerPin(
    QPointer<QWidget> context, std::shared_ptr<AuthService> auth)
{
    if (!context || !auth) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> dialog
        = ManagerPinDialog::showForPin(context.data(), kRefundReason, std::move(auth));
    co_return co_await std::move(dialog);
}

} // namespace manager_guard
