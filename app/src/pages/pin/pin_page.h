#pragma once

#include "pages/pin/model/pin_page_state.h"
#include "pages/pin/model/pin_ui_port.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class AppConfig;
class AuthService;
class PosSignInView;

// What the page works with, handed in by whoever builds it.
struct PinPageServices
{
    std::shared_ptr<AppConfig> config;
    // Asked for the clock service at each use: services are made per use.
    PinPageState::ClockServiceSource clockService;
    // Checks the manager's PIN before the terminal is paired again.
    std::shared_ptr<AuthService> auth = {};
    // Whether the back office still accepts the terminal's key (its own record reads). Without
    // it a refused PIN check always stays a refused PIN.
    std::function<QCoro::Task<bool>()> keyStillAccepted = {};
};

// The first screen: staff sign in or clock in and out with their PIN, or the terminal is paired.
// Sign-in and pairing belong to the root view, which hands its entry and last failure in and
// receives every new entry; clock actions and the staff list are its state's, which the page
// renders, forwards taps to and shows the dialogs for.
class PinPage : public QWidget, public PinUi
{
    Q_OBJECT
public:
    explicit PinPage(
        PinPageServices services, QWidget *parent = nullptr, PinPageOptions options = {});
    ~PinPage() override;

    // Pairing mode: six characters; else a four-digit PIN.
    void setPairing(bool pairing);
    // The root's current entry.
    void setPin(const QString &pin);
    // The root's last PIN failure text, "" when none.
    void setError(const QString &error);
    // Receives every new entry, "" to clear.
    void setOnPinChanged(std::function<void(const QString &)> onPinChanged);
    // The back office refuses this terminal's key: the page says so and offers to pair again.
    void setKeyRefused(bool refused);
    // Forgets the refused registration; called once a manager approved.
    void setOnPairAgain(std::function<void()> onPairAgain)
    {
        m_state->setOnPairAgain(std::move(onPairAgain));
    }

    PinPageState &state() const { return *m_state; }
    PosSignInView *view() const { return m_view; }

    // Asks before clocking everyone out with the kept manager's PIN.
    QCoro::Task<void> confirmClockOutAll() { return m_state->confirmClockOutAll(); }
    // The terminal's store, identity, version, card reader and printers.
    QCoro::Task<void> showTerminalInfo();
    // A manager's PIN, then the terminal goes back to pairing. When the back office refuses the
    // key it would check the PIN with, staff go on to pairing without one: the new pairing code
    // is the confirmation.
    QCoro::Task<void> pairAgain() { return m_state->pairAgain(); }

    static inline const QString kPairAgainReason = PinPageState::kPairAgainReason;

    // The state's port, shown over the page.
    void toast(const ScreenNotice &notice) override;
    QCoro::Task<bool> confirm(ScreenQuestion question) override;
    QCoro::Task<bool> requireManagerAuth(QString reason) override;
    QCoro::Task<bool> requireOpenShift(QString action) override;
    QCoro::Task<bool> confirmClockOutAll(QString title, QString body) override;
    QCoro::Task<bool> approvePairAgain(QString reason) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<AuthService> m_auth;
    std::function<QCoro::Task<bool>()> m_keyStillAccepted;
    PinPageState *m_state;
    PosSignInView *m_view;
};
