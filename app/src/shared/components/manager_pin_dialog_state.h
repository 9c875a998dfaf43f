#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AuthService;

// The manager approval's entry and check, without any widget: four digits, checked with the
// server's PIN sign-in, accepted only from a manager. The PIN is kept only while it is typed and
// checked; it is never logged. Nobody is signed in by it.
class ManagerPinDialogState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPinLength = 4;
    static const QString kNotManagerText;

    // Whether the back office still accepts this terminal's key; asked after a check answered
    // 401, since a wrong PIN and a refused key answer alike.
    using KeyCheck = std::function<QCoro::Task<bool>()>;

    explicit ManagerPinDialogState(std::shared_ptr<AuthService> auth, QObject *parent = nullptr);

    // With a key check, a PIN check refused because the key is refused ends in keyRefused()
    // rather than "Invalid PIN": no PIN can pass it, and a till must not be stuck behind it.
    void setKeyCheck(KeyCheck check) { m_keyCheck = std::move(check); }

    void onDigit(const QString &digit);
    void onBackspace();
    QCoro::Task<void> submit();
    // The dialog went away: whatever answer is still on its way changes nothing.
    void close();

    int enteredCount() const { return static_cast<int>(m_pin.size()); }
    const std::optional<QString> &error() const { return m_error; }
    bool checking() const { return m_checking; }
    bool closed() const { return m_closed; }

    // The one line staff see for a failed check.
    static QString failureText(std::exception_ptr failure);

signals:
    void changed();
    // A manager's PIN passed the check.
    void verified(const QString &pin);
    // The check was refused for the terminal's key, not for the PIN (only with a key check).
    void keyRefused();

private:
    std::shared_ptr<AuthService> m_auth;
    KeyCheck m_keyCheck;
    QString m_pin;
    std::optional<QString> m_error;
    bool m_checking = false;
    bool m_closed = false;
};
