#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class PrintDeliveryHistory;
class PrinterService;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class PosButton;
class PosIconButton;

// The print history: this terminal's print ledger with a retry and a close action per open copy.
// Draws the state of its PrintDeliveryHistory and hands every press to it.
class PosPrintHistoryView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 880;
    static constexpr qreal kBodyScreenShare = 0.6;

    PosPrintHistoryView(
        PrintDeliveryHistory *history, std::function<void()> onClose, QWidget *parent = nullptr);

    PrintDeliveryHistory *history() const { return m_history; }
    // The tallest the list may grow before it scrolls.
    void setBodyMaxHeight(int height);

private:
    void render();
    QWidget *buildRow(int index);
    void run(QCoro::Task<void> task);

    PrintDeliveryHistory *m_history;
    std::function<void()> m_onClose;
    PosButton *m_closeAll;
    PosButton *m_refresh;
    PosIconButton *m_close;
    QLabel *m_error;
    QScrollArea *m_scroll;
    QWidget *m_body = nullptr;
};

// Opens the print history over the context's window with the operations of the printer service.
QCoro::Task<void> showPrintHistory(QWidget *context, std::shared_ptr<PrinterService> printer);
