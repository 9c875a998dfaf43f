#pragma once

#include "pages/settings/model/printer_card_controller.h"
#include "pages/settings/settings_screen_ui.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class AuthService;
class PosButton;
class PrinterService;
class QComboBox;
class QVBoxLayout;

// One printing role of the till: its state, a picker of found printers, manual entry, a test
// print, for network receipt printers the beep switch and, for a printer reached by IPP, its
// certificate: the trusted one and, after a change, the new one for a manager to trust. The card
// lays out and renders its controller's state and forwards taps to it.
class PrinterCard : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kTrustReason = PrinterCardController::kTrustReason;

    // `auth` checks the manager PIN that trusting a new certificate needs.
    PrinterCard(Printer printer, std::shared_ptr<AppConfig> config,
        std::function<std::shared_ptr<PrinterService>()> printers,
        std::shared_ptr<AuthService> auth = {}, QWidget *parent = nullptr);

    // New input from the tab; a different saved address clears the last test failure.
    void setPrinter(Printer printer) { m_controller->setPrinter(std::move(printer)); }
    const Printer &printer() const { return m_controller->printer(); }
    PosPrinterCardModel model() const { return m_controller->model(); }
    PrinterCardController &controller() const { return *m_controller; }

    // The test print (or test label) on the saved address.
    QCoro::Task<void> test() { return m_controller->test(); }
    QCoro::Task<void> select(std::optional<QString> address)
    {
        return m_controller->select(std::move(address));
    }
    // The manual address dialog; an address it saves is chosen as the card's.
    QCoro::Task<void> enterIp();
    QCoro::Task<void> setBeeps(bool beeps) { return m_controller->setBeeps(beeps); }
    QCoro::Task<void> trustNewCertificate() { return m_controller->trustNewCertificate(); }

    bool testing() const { return m_controller->testing(); }
    const std::optional<QString> &lastError() const { return m_controller->lastError(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void renderCertificate(const PosPrinterCardModel &m, QVBoxLayout *column);
    void onPicked(int index);
    void run(QCoro::Task<void> task);

    std::function<std::shared_ptr<PrinterService>()> m_printers;
    SettingsScreenUi m_ui;
    PrinterCardController *m_controller;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QComboBox *m_picker = nullptr;
    QList<PosPrinterPickerEntry> m_entries;
};
