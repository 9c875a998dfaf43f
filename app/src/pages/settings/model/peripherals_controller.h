#pragma once

#include "peripheral/cash_drawer/cash_drawer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AppConfig;
class PrinterService;
class SettingsUi;

// The Peripherals section without its widgets: opening the cash drawer on demand, once at a
// time, through the customer receipt printer, and telling staff why it did not open.
class PeripheralsController : public QObject
{
    Q_OBJECT
public:
    using Pulse = std::function<QCoro::Task<void>()>;

    struct Services
    {
        std::shared_ptr<AppConfig> config;
        // Opens the drawer once; throws CashDrawerError when the printer could not be reached.
        Pulse pulse;
    };

    static inline const QString kConnectFailed
        = QStringLiteral("Failed to connect to the printer: ");
    static inline const QString kOpenFailed = QStringLiteral("Failed to open cash drawer: ");
    static constexpr std::chrono::milliseconds kFailureShownFor { 5000 };

    // The terminal's drawer pulse through the customer receipt printer, its printers asked for
    // on each opening.
    static Pulse pulseThrough(std::shared_ptr<AppConfig> config,
        std::function<std::shared_ptr<PrinterService>()> printers, CashDrawerOptions options);

    // `ui` outlives the controller (the section that shows it owns both).
    PeripheralsController(Services services, SettingsUi &ui, QObject *parent = nullptr);

    bool openingDrawer() const { return m_openingDrawer; }
    // Opens the drawer once; nothing while one opening runs.
    QCoro::Task<void> openCashDrawer();

signals:
    void changed();

private:
    Services m_services;
    SettingsUi &m_ui;
    bool m_openingDrawer = false;
};
