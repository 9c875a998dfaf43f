#pragma once

#include <QCoroTask>
#include <QRegularExpression>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PosButton;
class PrinterService;
class QLabel;
class QLineEdit;

// The dialog where staff type a printer's address by hand: it checks the text, probes ports
// 9100 and 631 and saves the address for the role only when the printer answers.
class ManualIpDialog : public QWidget
{
    Q_OBJECT

public:
    using OnSaved = std::function<QCoro::Task<void>(std::optional<QString>)>;

    // Four decimal parts from 0 to 255, leading zeros allowed, nothing else.
    static const QRegularExpression &ipv4Pattern();

    ManualIpDialog(QString name, OnSaved onSaved, std::shared_ptr<PrinterService> printers,
        std::function<void()> close, QWidget *parent = nullptr);

    // Trims the typed text, checks it, probes the address and saves it when it answers.
    QCoro::Task<void> testAndSave();

    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit *field() const { return m_field; }

    // Shows the dialog over the context's window; finishes when it closes.
    static QCoro::Task<void> show(
        QWidget *context, QString name, OnSaved onSaved, std::shared_ptr<PrinterService> printers);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setBusy(bool busy);
    void setError(std::optional<QString> error);

    QString m_name;
    OnSaved m_onSaved;
    std::shared_ptr<PrinterService> m_printers;
    std::function<void()> m_close;
    bool m_busy = false;
    std::optional<QString> m_error;
    QLineEdit *m_field;
    QLabel *m_errorLabel;
    PosButton *m_save;
    PosButton *m_cancel;
};
