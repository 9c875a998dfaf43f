#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AuthService;
class User;

namespace manager_guard {

// A manager's approval of a sensitive action: true at once when a manager is signed in;
// otherwise the manager PIN dialog opens over the context's window with the reason, and the
// answer is whether a manager's PIN was given. False when the context is gone or no service can
// check a PIN.
QCoro::Task<bool> requireManagerAuth(QPointer<QWidget> context,
    std::shared_ptr<const User> signedIn, std::shared_ptr<AuthService> auth, QString reason);

// The reason the refund flow asks with.
inline const QString kRefundReason = QStringLiteral("Process a refund");

// Always asks for a manager's PIN (even from a signed-in manager, since the refund carries the
// PIN): the verified PIN, or none when cancelled, the context is gone or no service can check it.
QCoro::Task<std::optional<QString>> requireManagerPin(
    QPointer<QWidget> context, std::shared_ptr<AuthService> auth);

} // namespace manager_guard
