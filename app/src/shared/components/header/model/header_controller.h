#pragma once

#include "shared/header/store_times.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class BroadcastService;
class HeaderUi;
class NewOrderController;
class ShiftStatusService;
class StoreService;
class XzReadsGate;

// What the header's controller works with.
struct HeaderServices
{
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<BroadcastService> bus;
    std::shared_ptr<StoreService> store;
    std::shared_ptr<ShiftStatusService> shifts;
    std::shared_ptr<NewOrderController> newOrders = {}; // the new-web-order mark
    // Ends the program (the header's exit); none: the application's own quit.
    std::function<void(int)> exitProcess = {};
    // Opens a quick link; false when it could not. None: the desktop's handler.
    std::function<bool(const QUrl &)> openUrl = {};
};

// What the header shows, read afresh from the configuration and the services.
struct HeaderFacts
{
    std::optional<QString> storeName;
    std::optional<QString> terminalName;
    std::optional<qint64> prepMinutes;
    bool prepPaused = false;
    std::optional<qint64> deliveryMinutes;
    bool deliveryPaused = false;
    bool shiftOpen = false;
    bool shiftChecking = false; // a tap on the shift control is being checked
    bool readerConnected = false;
    bool hasNewOrder = false; // never on the settings screen

    bool operator==(const HeaderFacts &) const = default;
};

// The header of the order-taking screen, the order hub and the settings screen without its
// widgets: what it shows, and the actions behind its controls. The switches between screens and
// the lock go out on the bus; the shift control checks the shift (and a manager's PIN for an open
// one) before the X and Z reads; the time controls offer the picker and send the choice to the
// back office; the logo offers the quick links; the exit asks before it ends the program.
class HeaderController : public QObject
{
    Q_OBJECT
public:
    static inline const QString kXzReason = QStringLiteral("Access XZ Reads");

    // `onSettings`: the header of the settings screen, whose primary button goes back and which
    // shows no new-order mark. `ui` outlives the controller (the panel owns both).
    HeaderController(HeaderServices services, bool onSettings, HeaderUi &ui,
        std::chrono::milliseconds shiftDebounce = std::chrono::milliseconds(500),
        QObject *parent = nullptr);

    const HeaderServices &services() const { return m_services; }
    HeaderFacts facts() const;

    // The shift control: taps in quick succession make one check.
    void tapShift();
    // Order taking and the hub switch to each other (which is how staff see a new web order,
    // so the mark goes down); the settings screen goes back.
    void primary();
    void openSettings();
    void lock();

    // Offers the picker for a store time and sends the choice; the toast tells how it went.
    QCoro::Task<void> pickTime(StoreTimeKind kind);
    // Asks whether to leave; "Yes" marks a clean shutdown and ends the program.
    QCoro::Task<void> confirmExit();
    // The sheet of web screens; the link tapped opens in the desktop's browser.
    QCoro::Task<void> showQuickLinks();

signals:
    // Something the header shows may have changed.
    void changed();

private:
    void openLink(const QString &address);

    HeaderServices m_services;
    bool m_onSettings;
    HeaderUi &m_ui;
    XzReadsGate *m_xzReads;
};
