/*
 * Asks for an IPv4 address, probes it through the printer transports and passes it to the save
 * callback only after it answered. The constructor builds the form inside a dialog shell, where
 * the save button and the Enter key both lead to testAndSave. That coroutine checks the text,
 * probes and saves in this order, showing its progress through setBusy and setError. The dialog
 * can be destroyed during either wait, so a QPointer is looked at before members are touched
 * again.
 */
#include "pages/settings/manual_ip_dialog.h"

#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_transports.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"
#include "utils/logging.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

const QRegularExpression &ManualIpDialog::ipv4Pattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:(?:25[0-5]|2[0-4]\d|[01]?\d?\d)\.){3}(?:25[0-5]|2[0-4]\d|[01]?\d?\d)$)"));
    return pattern;
}

ManualIpDialog::ManualIpDialog(QString name, OnSaved onSaved,
    std::shared_ptr<PrinterService> printers, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_onSaved(std::move(onSaved))
    , m_printers(std::move(printers))
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("manualIpDialog"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        posStyledLabel(QStringLiteral("IP address on this network"), PosText::label(), body));
    m_field = new QLineEdit(body);
    m_field->setObjectName(QStringLiteral("manualIpField"));
    m_field->setPlaceholderText(QStringLiteral("192.168.0.4"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setMinimumHeight(44);
    m_field->setFont(PosText::body().font());
    column->addWidget(m_field);
    m_errorLabel = posStyledLabel(QString(), PosText::caption().withColor(PosColors::danger), body);
    m_errorLabel->setObjectName(QStringLiteral("manualIpError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    column->addWidget(posStyledLabel(
        QStringLiteral("We'll try port 9100, then 631, before saving."), PosText::caption(), body));

    // The button and shell callbacks hold the dialog through a QPointer, so one that runs after
    // the dialog is destroyed does nothing.
    const QPointer<ManualIpDialog> self(this);
    m_cancel = new PosDialogButton(false, QStringLiteral("Cancel"), [self] {
        if (self && self->m_close) {
            self->m_close();
        }
    });
    m_cancel->setObjectName(QStringLiteral("manualIpCancel"));
    m_save = new PosDialogButton(true, QStringLiteral("Test & save"), [self] {
        if (self) {
            QCoro::connect(self->testAndSave(), self.data(), [] {});
        }
    });
    m_save->setObjectName(QStringLiteral("manualIpSave"));
    // With the dialog as its context this connection ends together with it, so a plain this is
    // enough here.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy) {
            QCoro::connect(testAndSave(), this, [] {});
        }
    });

    PosDialogShellInputs inputs;
    inputs.title = QStringLiteral("Printer address for ") + m_name;
    inputs.body = body;
    inputs.actions = { m_cancel, m_save };
    // Closing from the shell is ignored while a test or save runs, in line with the disabled
    // Cancel button.
    inputs.onClose = [self] {
        if (self && !self->m_busy && self->m_close) {
            self->m_close();
        }
    };
    auto *shell = new PosDialogShell(std::move(inputs), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    // The dialog's focus, given as it opens, is the field's: typing goes there at once.
    setFocusProxy(m_field);
}

void ManualIpDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_field->setFocus();
}

// Locks the field and both buttons together, so the field keeps the address under test. The m_busy
// flag also turns away a second testAndSave and a close from the shell.
void ManualIpDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_save->setLoading(busy);
    m_save->setEnabled(!busy);
}

// Without an error the label is emptied and hidden, which also frees its place in the column.
void ManualIpDialog::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

QCoro::Task<void> ManualIpDialog::testAndSave()
{
    if (m_busy) {
        co_return;
    }
    // The text is checked before the busy state is set, so a bad address costs no probe and the
    // field stays editable.
    const QString address = m_field->text().trimmed();
    if (!ipv4Pattern().match(address).hasMatch()) {
        setError(QStringLiteral("Enter a valid IPv4 address"));
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    const QPointer<ManualIpDialog> self(this);
    // The local copy keeps the service alive for the whole probe, even if the dialog and its
    // m_printers are destroyed meanwhile.
    const std::shared_ptr<PrinterService> printers = m_printers;
    bool reachable = false;
    std::exception_ptr failure;
    try {
        reachable = co_await printers->transports().testConnection(address);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is logged even when the dialog is gone; only showing it needs the widgets.
    if (failure) {
        utils::logError(failure);
        if (self) {
            setBusy(false);
            setError(QStringLiteral("Test failed: ") + printerFailureText(failure));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (!reachable) {
        setBusy(false);
        setError(QStringLiteral("Could not reach %1 on port 9100 or 631. Check the printer is on "
                                "and on the same network.")
                     .arg(address));
        co_return;
    }
    // Saving can outlast the dialog too, so the callback and the name are copied out of the
    // members first. The toast prefers the parent widget, so it can still confirm the save after
    // the dialog itself is gone.
    const OnSaved onSaved = m_onSaved;
    const QString name = m_name;
    QWidget *toastContext = parentWidget() ? parentWidget() : this;
    const QPointer<QWidget> context(toastContext);
    co_await onSaved(address);
    if (context) {
        PosToast::success(context, QStringLiteral("Saved %1 as %2").arg(address, name));
    }
    if (self) {
        setBusy(false);
        if (m_close) {
            m_close();
        }
    }
}

QCoro::Task<void> ManualIpDialog::show(
    QWidget *context, QString name, OnSaved onSaved, std::shared_ptr<PrinterService> printers)
{
    // The route is held through a guarded pointer, so closing after it has gone is harmless.
    const auto builder = [name, onSaved, printers](PosDialogRoute *route) -> QWidget * {
        const QPointer<PosDialogRoute> guard(route);
        return new ManualIpDialog(name, onSaved, printers, [guard] {
            if (guard) {
                guard->close();
            }
        });
    };
    co_await pos_dialog::show(context, builder, false);
}
