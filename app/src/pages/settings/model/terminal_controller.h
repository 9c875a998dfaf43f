#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppConfig;
class BroadcastService;
class TerminalUi;

// The Terminal section without its widgets: a settings refresh from the back office (one at a
// time, its outcome told to staff) and unpairing, which staff confirm and a manager approves.
class TerminalController : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        std::shared_ptr<AppConfig> config;
        std::shared_ptr<BroadcastService> bus;
        // Reads the record from the back office and applies it; false when the gate was busy.
        std::function<QCoro::Task<bool>()> refreshTerminal;
        // Closes what the forgotten terminal's key kept open (its caller-ID line).
        std::function<void()> onUnpaired;
    };

    static inline const QString kRefreshed = QStringLiteral("Settings refreshed from Back Office");
    static inline const QString kBlocked
        = QStringLiteral("Finish the active order or payment before refreshing settings");
    static inline const QString kUnpairReason = QStringLiteral("Unpair this terminal");

    // `ui` outlives the controller (the section that shows it owns both).
    TerminalController(Services services, TerminalUi &ui, QObject *parent = nullptr);

    bool refreshing() const { return m_refreshing; }
    QCoro::Task<void> refresh();
    // Asks, then a manager's PIN; then the till forgets its registration and locks.
    QCoro::Task<void> unpair();

signals:
    void changed();

private:
    Services m_services;
    TerminalUi &m_ui;
    bool m_refreshing = false;
};
