#pragma once

#include "server/dto/viva_terminal.h"
#include "services/viva_refund_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

Q_DECLARE_METATYPE(VivaRefundResult)

// The Viva refund screen's one state: whether staff asked the terminal to cancel and that request
// has not failed.
class VivaRefundDialogState : public QObject
{
    Q_OBJECT
public:
    VivaRefundDialogState(std::shared_ptr<VivaRefundService> service, VivaRefundStart start,
        QObject *parent = nullptr);

    bool cancelling() const { return m_cancelling; }
    // Asks the terminal to cancel; a failed request is logged ("[Viva] refund cancel failed: ")
    // and lets staff try again. A confirmed one waits for the terminal's answer.
    QCoro::Task<void> cancel();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<VivaRefundService> m_service;
    VivaRefundStart m_start;
    bool m_cancelling = false;
};

namespace VivaRefundDialog {

// Waits for the refund on the terminal over the context's window; neither a tap outside nor the
// back key closes it. The outcome, or `unknown` with "The refund screen was closed before the
// terminal answered." when the screen went away first (the wait then goes on unheard).
QCoro::Task<VivaRefundResult> show(QWidget *context, QString amountText, VivaRefundStart start,
    std::shared_ptr<VivaRefundService> service);

} // namespace VivaRefundDialog
