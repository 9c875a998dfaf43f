#pragma once

#include "pages/settings/card_readers.h"
#include "pages/settings/model/peripherals_controller.h"
#include "pages/settings/settings_screen_ui.h"
#include "pages/settings/settings_section.h"
#include "peripheral/cash_drawer/cash_drawer.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class AppConfig;
class PosButton;
class PrinterService;

// The Peripherals section: the cash drawer and customer receipt settings from the back office,
// a drawer test, and the card readers: renders the settings and forwards the drawer button to
// its controller.
class Peripherals : public SettingsSection
{
    Q_OBJECT
public:
    struct Services
    {
        std::shared_ptr<AppConfig> config;
        std::function<std::shared_ptr<PrinterService>()> printers;
        CashDrawerOptions drawer;
        CardReaderServices cardReaders;
    };

    explicit Peripherals(Services services, QWidget *parent = nullptr);

    bool openingDrawer() const { return m_controller->openingDrawer(); }
    // Opens the drawer once through the customer receipt printer; nothing while one opening runs.
    QCoro::Task<void> openCashDrawer() { return m_controller->openCashDrawer(); }
    // Shows the terminal's settings again.
    void render();

private:
    // The drawer button as the controller's opening stands.
    void showOpening();

    Services m_services;
    SettingsScreenUi m_ui;
    PeripheralsController *m_controller;
    PosButton *m_openDrawer = nullptr;
};
