#pragma once

#include "pages/settings/printer_card_model.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class PosButton;
class PrinterService;
class QComboBox;
class QVBoxLayout;

// One printing role of the till: its state, a picker of found printers, manual entry, a test
// print and, for network receipt printers, the beep switch.
class PrinterCard : public QWidget
{
    Q_OBJECT

public:
    PrinterCard(Printer printer, std::shared_ptr<AppConfig> config,
        std::function<std::shared_ptr<PrinterService>()> printers, QWidget *parent = nullptr);

    // New input from the tab; a different saved address clears the last test failure.
    void setPrinter(Printer printer);
    const Printer &printer() const { return m_printer; }
    PosPrinterCardModel model() const;

    // The test print (or test label) on the saved address.
    QCoro::Task<void> test();
    QCoro::Task<void> select(std::optional<QString> address);
    QCoro::Task<void> enterIp();
    QCoro::Task<void> setBeeps(bool beeps);

    bool testing() const { return m_testing; }
    const std::optional<QString> &lastError() const { return m_lastError; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void onPicked(int index);
    void run(QCoro::Task<void> task);

    Printer m_printer;
    std::shared_ptr<AppConfig> m_config;
    std::function<std::shared_ptr<PrinterService>()> m_printers;
    bool m_testing = false;
    std::optional<QString> m_lastError;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QComboBox *m_picker = nullptr;
    QList<PosPrinterPickerEntry> m_entries;
};
