/*
 * Collects the digits of a PIN and checks them through AuthService::login() as soon as the last
 * one is typed. While a check runs, m_checking blocks further typing. The check ends in
 * verified(), in keyRefused(), or in an error line with the entry emptied for another try; after
 * close() it ends silently.
 */
#include "shared/components/manager_pin_dialog_state.h"

#include "server/app_http_exception.h"
#include "server/auth_service.h"
#include "server/dto/user.h"

#include <QPointer>

const QString ManagerPinDialogState::kNotManagerText = QStringLiteral("This user is not a manager");

ManagerPinDialogState::ManagerPinDialogState(std::shared_ptr<AuthService> auth, QObject *parent)
    : QObject(parent)
    , m_auth(std::move(auth))
{ }

void ManagerPinDialogState::onDigit(const QString &digit)
{
    if (m_closed || m_checking || m_pin.size() >= kPinLength) {
        return;
    }
    m_pin += digit;
    // The first digit typed after a failed check takes the old error line away.
    m_error.reset();
    emit changed();
    if (m_pin.size() == kPinLength) {
        // The task is not awaited: submit() catches the failures of the check itself and reports
        // through signals.
        submit();
    }
}

void ManagerPinDialogState::onBackspace()
{
    if (m_closed || m_checking || m_pin.isEmpty()) {
        return;
    }
    m_pin.chop(1);
    m_error.reset();
    emit changed();
}

void ManagerPinDialogState::close()
{
    m_closed = true;
    m_pin.clear();
}

QCoro::Task<void> ManagerPinDialogState::submit()
{
    if (m_checking || m_closed) {
        co_return;
    }
    m_checking = true;
    m_error.reset();
    emit changed();

    const QPointer<ManagerPinDialogState> self(this);
    // Kept by this call: the check finishes safely even when the dialog is gone.
    const std::shared_ptr<AuthService> auth = m_auth;
    // Copied because close() can clear m_pin, and the object itself can go, while the check is
    // awaited. The copy is also what verified() carries after m_pin has been emptied.
    const QString pin = m_pin;
    const KeyCheck keyCheck = m_keyCheck;
    // Three outcomes: true for a manager, false for a valid PIN of somebody else, unset when the
    // sign-in failed.
    std::optional<bool> isManager;
    QString failure;
    bool unauthorized = false;
    try {
        QCoro::Task<User> check = auth->login(pin);
        const User user = co_await std::move(check);
        isManager = user.isManager;
    } catch (const UnauthorizedException &) {
        unauthorized = true;
        failure = failureText(std::current_exception());
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // `self` is tested first, since m_closed may not be read once the object is gone. The same
    // test follows the second await.
    if (!self || m_closed) {
        co_return;
    }
    if (unauthorized && keyCheck) {
        bool keyAccepted = true;
        try {
            QCoro::Task<bool> probe = keyCheck();
            keyAccepted = co_await std::move(probe);
        } catch (...) {
            // A check that fails says nothing about the key: the refusal stays the PIN's.
        }
        if (!self || m_closed) {
            co_return;
        }
        if (!keyAccepted) {
            m_checking = false;
            m_pin.clear();
            emit keyRefused();
            co_return;
        }
    }
    if (isManager.value_or(false)) {
        // The state is settled before the signal, because its handlers may close the dialog at
        // once; no member is touched after it.
        m_checking = false;
        m_pin.clear();
        emit verified(pin);
        co_return;
    }
    m_error = isManager ? kNotManagerText : failure;
    m_pin.clear();
    m_checking = false;
    emit changed();
}

// Rethrows the stored exception to sort it by type. Only a validation failure can show its own
// message; the others get fixed lines.
QString ManagerPinDialogState::failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkException &) {
        return tr("Connection error. Check your internet and try again.");
    } catch (const ServerException &) {
        return tr("Server error. Please try again later.");
    } catch (const ValidationException &e) {
        return e.message().isEmpty() ? tr("Validation failed") : e.message();
    } catch (const UnauthorizedException &) {
        return tr("Invalid PIN");
    } catch (...) {
        return tr("An unexpected error occurred. Please try again.");
    }
}
