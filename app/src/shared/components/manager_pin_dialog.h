#pragma once

#include "shared/components/design/pos_pin_pad_view.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class AuthService;
class ManagerPinDialogState;
class PosDialogRoute;

// Asks for a manager's four-digit PIN before a sensitive action and checks it with the server.
// It returns the verified PIN, or nothing when cancelled; who is signed in does not change.
class ManagerPinDialog : public PosPinPadView
{
    Q_OBJECT
public:
    ManagerPinDialog(const QString &reason, std::shared_ptr<AuthService> auth,
        PosDialogRoute *route, QWidget *parent = nullptr);

    ManagerPinDialogState &state() const { return *m_state; }

    // Opens the dialog over the context's window (a tap outside does not close it); the PIN is
    // checked with the given service.
    static QCoro::Task<std::optional<QString>> showForPin(
        QWidget *context, QString reason, std::shared_ptr<AuthService> auth);
    // True when a manager's PIN was given, false when cancelled.
    using PosPinPadView::show;
    static QCoro::Task<bool> show(
        QWidget *context, QString reason, std::shared_ptr<AuthService> auth);

private:
    void refresh();

    ManagerPinDialogState *m_state;
};
