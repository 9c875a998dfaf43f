#pragma once

#include "shared/components/design/pos_pin_pad_view.h"
#include "shared/components/manager_pin_dialog_state.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class AuthService;
class PosDialogRoute;

// Asks for a manager's four-digit PIN before a sensitive action and checks it with the server.
// It returns the verified PIN, or nothing when cancelled; who is signed in does not change.
class ManagerPinDialog : public PosPinPadView
{
    Q_OBJECT
public:
    // How an approval to pair the terminal again ended.
    enum class PairingApproval { cancelled, manager, keyRefused };

    ManagerPinDialog(const QString &reason, std::shared_ptr<AuthService> auth,
        PosDialogRoute *route, QWidget *parent = nullptr,
        ManagerPinDialogState::KeyCheck keyCheck = {});

    ManagerPinDialogState &state() const { return *m_state; }

    // Opens the dialog over the context's window (a tap outside does not close it); the PIN is
    // checked with the given service.
    static QCoro::Task<std::optional<QString>> showForPin(
        QWidget *context, QString reason, std::shared_ptr<AuthService> auth);
    // True when a manager's PIN was given, false when cancelled.
    using PosPinPadView::show;
    static QCoro::Task<bool> show(
        QWidget *context, QString reason, std::shared_ptr<AuthService> auth);
    // A manager's PIN before the terminal is paired again. The PIN is checked with the
    // terminal's own key, so when the back office refuses that key (`keyCheck` says so after a
    // 401) no PIN can pass: the dialog then lets staff go on, and the new pairing code, which
    // only the back office issues, is the confirmation.
    static QCoro::Task<PairingApproval> showForPairing(QWidget *context, QString reason,
        std::shared_ptr<AuthService> auth, ManagerPinDialogState::KeyCheck keyCheck);

private:
    void refresh();

    ManagerPinDialogState *m_state;
};
