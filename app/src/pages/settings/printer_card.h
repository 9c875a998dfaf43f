#pragma once

#include "pages/settings/printer_card_model.h"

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
// certificate: the trusted one and, after a change, the new one for a manager to trust.
class PrinterCard : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kTrustReason
        = QStringLiteral("Trust the printer's new certificate");

    // `auth` checks the manager PIN that trusting a new certificate needs.
    PrinterCard(Printer printer, std::shared_ptr<AppConfig> config,
        std::function<std::shared_ptr<PrinterService>()> printers,
        std::shared_ptr<AuthService> auth = {}, QWidget *parent = nullptr);

    // New input from the tab; a different saved address clears the last test failure.
    void setPrinter(Printer printer);
    const Printer &printer() const { return m_printer; }
    PosPrinterCardModel model() const;

    // The test print (or test label) on the saved address.
    QCoro::Task<void> test();
    QCoro::Task<void> select(std::optional<QString> address);
    QCoro::Task<void> enterIp();
    QCoro::Task<void> setBeeps(bool beeps);
    // With a manager's approval, the certificate the printer offered becomes the trusted one
    // (only if it is still the one shown).
    QCoro::Task<void> trustNewCertificate();

    bool testing() const { return m_testing; }
    const std::optional<QString> &lastError() const { return m_lastError; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void renderCertificate(const PosPrinterCardModel &m, QVBoxLayout *column);
    void onPicked(int index);
    void run(QCoro::Task<void> task);

    Printer m_printer;
    std::shared_ptr<AppConfig> m_config;
    std::function<std::shared_ptr<PrinterService>()> m_printers;
    std::shared_ptr<AuthService> m_auth;
    bool m_testing = false;
    std::optional<QString> m_lastError;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QComboBox *m_picker = nullptr;
    QList<PosPrinterPickerEntry> m_entries;
};
