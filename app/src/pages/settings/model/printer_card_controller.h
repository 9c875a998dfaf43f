#pragma once

#include "pages/settings/model/printer_card_model.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class PrinterService;
class SettingsUi;

// One printing role's card without its widgets: the role as the tab last gave it, the test print
// (or test label) on the saved address and what it ended with, the choice of another address, the
// beep switch, and trusting a printer's new certificate after a manager's PIN. Outcomes reach
// staff through the screen's port.
class PrinterCardController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kTrustReason
        = QStringLiteral("Trust the printer's new certificate");

    // `ui` outlives the controller (the card that shows it owns both).
    PrinterCardController(Printer printer, std::shared_ptr<AppConfig> config,
        std::function<std::shared_ptr<PrinterService>()> printers, SettingsUi &ui,
        QObject *parent = nullptr);

    // New input from the tab; a different saved address clears the last test failure.
    void setPrinter(Printer printer);
    const Printer &printer() const { return m_printer; }
    PosPrinterCardModel model() const;
    bool testing() const { return m_testing; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // The test print (or test label) on the saved address; a failure is kept as the card's state
    // until the next test or another address.
    QCoro::Task<void> test();
    // Hands the chosen address (none: no printer) to the role's save.
    QCoro::Task<void> select(std::optional<QString> address);
    QCoro::Task<void> setBeeps(bool beeps);
    // With a manager's approval, the certificate the printer offered becomes the trusted one
    // (only if it is still the one shown).
    QCoro::Task<void> trustNewCertificate();

signals:
    void changed();

private:
    Printer m_printer;
    std::shared_ptr<AppConfig> m_config;
    std::function<std::shared_ptr<PrinterService>()> m_printers;
    SettingsUi &m_ui;
    bool m_testing = false;
    std::optional<QString> m_lastError;
};
