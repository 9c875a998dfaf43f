#pragma once

#include "pages/pin/model/pos_sign_in_model.h"
#include "server/dto/clock_in_out.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class AppConfig;
class ClockInOutService;
class PinUi;
class QTimer;

// How long the PIN page waits before its staff-list reads; tests shorten them.
struct PinPageOptions
{
    std::chrono::milliseconds firstStaffLoad { 100 };
    std::chrono::milliseconds staffRefresh { std::chrono::seconds(300) };
};

// The PIN page's state and work, without any widget: the entry of each mode, the clock actions
// and their outcome, the armed "Clock out everyone" with the PIN of the manager who has just
// clocked in (forgotten once it is used, the manager clocks out or the mode changes), and the
// list of staff who are clocked in. Sign-in and pairing are the root view's: the entry is only
// handed to it. PINs live here only while they are needed and are never logged. What needs an
// answer from staff (clocking everyone out, pairing again) is asked through the page's port.
class PinPageState : public QObject
{
    Q_OBJECT
public:
    using ClockServiceSource = std::function<std::shared_ptr<ClockInOutService>()>;

    // What staff see when the terminal's id cannot be sent with a clock action.
    static const QString kNoTerminalIdText;
    // What staff see while the back office refuses this terminal's key.
    static const QString kKeyRefusedText;
    static inline const QString kPairAgainReason = QStringLiteral("Pair this terminal again");

    PinPageState(std::shared_ptr<AppConfig> config, ClockServiceSource clockService,
        PinPageOptions options = {}, QObject *parent = nullptr);
    ~PinPageState() override;

    // The root view's values.
    void setPairing(bool pairing);
    void setRootPin(const QString &pin);
    void setRootError(const QString &error);
    void setOnRootPinChanged(std::function<void(const QString &)> onPinChanged);
    // The back office no longer accepts this terminal's key: the page says so and offers to pair
    // again.
    void setKeyRefused(bool refused);
    bool keyRefused() const { return m_keyRefused; }
    // Forgets the refused registration; called once a manager approved pairing again.
    void setOnPairAgain(std::function<void()> onPairAgain);
    // The page that shows the state; until it is set nothing is asked of staff, so the flows
    // below do nothing.
    void setUi(PinUi *ui) { m_ui = ui; }

    // Starts the staff list (never in pairing mode): a first read after a short wait, then one
    // every refresh period.
    void initState();
    // Stops the timers; every answer still on its way is dropped.
    void dispose();

    // The view's actions.
    void modeChanged(PosSignInMode mode);
    void digit(const QString &digit);
    void backspace();
    void clear();

    QCoro::Task<void> loadStaff();
    void onPinChanged(const QString &entry);
    void onToggleMode(bool clockWanted);
    QCoro::Task<void> handleClockInOut(QString pin, bool clockOutAll = false);
    // Clocks everyone out with the kept manager's PIN (after staff confirmed it).
    QCoro::Task<void> clockOutEveryone();
    // Asks before clocking everyone out with the kept manager's PIN.
    QCoro::Task<void> confirmClockOutAll();
    // A manager's PIN, then the terminal goes back to pairing.
    QCoro::Task<void> pairAgain();

    // The confirmation of "Clock out everyone".
    QString clockOutAllTitle() const;
    QString clockOutAllBody(const QDateTime &now) const;

    PosSignInModel buildModel(const QDateTime &now) const;

    PosSignInMode mode() const;
    int pinLength() const { return m_pairing ? 6 : 4; }
    // The entry of the current mode: the clock entry in clock mode, else the root's.
    QString entry() const;
    bool pairing() const { return m_pairing; }
    bool clockMode() const { return m_clockMode; }
    bool busy() const { return m_busy; }
    const QString &message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    bool canClockOutAll() const { return m_canClockOutAll; }
    bool loadingStaff() const { return m_loadingStaff; }
    const QList<ClockInOut> &staff() const { return m_staff; }
    bool staffTimerActive() const;

    static PosStaffRow staffRow(const ClockInOut &record, const QDateTime &now);
    static QString joinNames(const QStringList &names);
    // "HH:mm" in local time.
    static QString hhmm(const QDateTime &time);

signals:
    void changed();

private:
    void scheduleStaff();
    void stopStaff();
    void rootPinChanged(const QString &entry);

    std::shared_ptr<AppConfig> m_config;
    ClockServiceSource m_clockService;
    PinPageOptions m_options;

    bool m_pairing = false;
    QString m_rootPin;
    QString m_rootError;
    bool m_keyRefused = false;
    std::function<void(const QString &)> m_onRootPinChanged;
    std::function<void()> m_onPairAgain;
    PinUi *m_ui = nullptr;

    bool m_started = false;
    bool m_disposed = false;
    bool m_clockMode = false;
    bool m_busy = false;
    QString m_message;
    bool m_messageIsError = false;
    bool m_canClockOutAll = false;
    QString m_clockPin;
    QString m_managerPin;
    // Bumped by every mode change: a clock answer from before it arms nothing.
    int m_modeGeneration = 0;
    QList<ClockInOut> m_staff;
    bool m_loadingStaff = false;
    // Bumped by every staff read: reads overlap (the period's, a refresh, after a clock action),
    // and only the newest one's answer is shown and ends the loading.
    quint64 m_staffRead = 0;
    QTimer *m_firstLoad;
    QTimer *m_staffTimer;
};
