/*
 * Builds the print history dialog: a list of deliveries with retry and close buttons, and the
 * questions asked before some of those actions. showPrintHistory wires a PrintDeliveryHistory to
 * the printer service, puts a PosPrintHistoryView around it and starts the first load. A press
 * goes to the history as a task whose result is not read here; the history's changed signal brings
 * the new state back, and render() then rebuilds the whole list from it. The history asks its
 * questions through ask(), which opens a second dialog over the first and turns the answer into a
 * bool.
 */
#include "shared/components/print_history_view.h"

#include "peripheral/printer_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/view_utils.h"
#include "shared/controllers/print_delivery_history.h"
#include "theme/pos_text.h"
#include "utils/clock.h"

#include <QCoroCore>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The heading row and buildRow share these widths, so change them here and nowhere else or the
// columns stop lining up. The document column takes what is left: in a view 880 wide with 24 at
// each side, 832 - (82 + 168 + 140 + 228) = 214, less the gaps between the columns.
constexpr int kTimeWidth = 82;
constexpr int kPrinterWidth = 168;
constexpr int kStatusWidth = 140;
constexpr int kActionWidth = 228;
const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00b7 ");

// Makes a wrapping label without a parent; the layout it is added to takes ownership. A width of 0
// leaves it free to stretch, which is how the document column and the full-width texts use it.
QLabel *cell(const QString &text, const PosTextStyle &style, int width = 0)
{
    QLabel *label = posStyledLabel(text, style, nullptr);
    label->setWordWrap(true);
    if (width > 0) {
        label->setFixedWidth(width);
    }
    return label;
}

// An absent text and one made of spaces count the same, so a target of "  " is treated as no
// target.
bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// The alert each question is asked with: title, paragraphs, and the confirming choice.
struct Alert
{
    QString title;
    QStringList text;
    QString yes;
};

// Picks the wording for a question. Closing and reprinting carry opposite risks, a ticket that
// never prints against a duplicate, so each has its own text.
Alert alertFor(PrintHistoryQuestion question)
{
    switch (question) {
    case PrintHistoryQuestion::closeOne:
        return { QStringLiteral("No further print needed"),
            { QStringLiteral("Close this delivery without sending? Use when paper is already "
                             "present or this copy is no longer needed.") },
            QStringLiteral("Close this delivery") };
    case PrintHistoryQuestion::closeAll:
        return { QStringLiteral("Close all open print jobs?"),
            { QStringLiteral("Nothing will print. Use this when the tickets are already in the "
                             "kitchen or are no longer needed.") },
            QStringLiteral("Close all") };
    // Leaves the switch for the return below, which also gives a value outside the enum a complete
    // alert instead of running off the end of the function.
    case PrintHistoryQuestion::reprintUncertain:
        break;
    }
    return { QStringLiteral("Check before reprinting"),
        { QStringLiteral("This document may already have reached the printer. Check the paper "
                         "and the printer or Windows print queue first. An offline printer may "
                         "print its queued copy when it reconnects."),
            QStringLiteral("Reprinting can produce a duplicate. Continue only if you need another "
                           "copy for this printer.") },
        QStringLiteral("Reprint this document") };
}

// Shows one question and yields true only when the confirming button was pressed. The context is
// taken as a QPointer by value, so it lives in the coroutine and reads as null if the widget died
// before the question was asked.
QCoro::Task<bool> ask(QPointer<QWidget> context, PrintHistoryQuestion question)
{
    // With nothing left to show the question over, the answer is no, so the caller does not go
    // ahead unconfirmed.
    if (!context) {
        co_return false;
    }
    const Alert alert = alertFor(question);
    // The alert is captured by value, so the builder carries its own texts and does not depend on
    // this function's locals.
    std::function<QWidget *(PosDialogRoute *)> builder = [alert](PosDialogRoute *route) {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        for (const QString &paragraph : alert.text) {
            column->addWidget(cell(paragraph, PosText::body().withColor(PosColors::muted)));
        }
        // The paragraphs sit in a scroll area so that they can still be read when the dialog is
        // lower than the text.
        auto *scroll = new QScrollArea;
        scroll->setWidget(body);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setObjectName(QStringLiteral("printHistoryAlertText"));
        auto *cancel
            = new PosButton(QStringLiteral("Cancel"), PosButtonKind::outline, PosButtonSize::lg);
        cancel->setObjectName(QStringLiteral("printHistoryAlertCancel"));
        // The route is the connection's context object, so Qt drops the connection when the route
        // is destroyed and the captured pointer is not used after that.
        QObject::connect(cancel, &PosPressable::clicked, route, [route] { route->close(false); });
        auto *yes = new PosButton(alert.yes, PosButtonKind::primary, PosButtonSize::lg);
        yes->setObjectName(QStringLiteral("printHistoryAlertConfirm"));
        QObject::connect(yes, &PosPressable::clicked, route, [route] { route->close(true); });
        PosDialogShellInputs inputs;
        inputs.title = alert.title;
        inputs.body = scroll;
        inputs.actions = { cancel, yes };
        inputs.width = 460;
        auto *shell = new PosDialogShell(std::move(inputs));
        shell->setObjectName(QStringLiteral("printHistoryAlert"));
        return shell;
    };
    QCoro::Task<std::optional<QVariant>> dialog
        = pos_dialog::show(context, std::move(builder), true);
    const std::optional<QVariant> answer = co_await std::move(dialog);
    // A dialog that ended without a value gives an empty optional, which counts as Cancel.
    co_return answer && answer->toBool();
}

} // namespace

// Builds the fixed frame once: header, error line, column heads and an empty scroll area. What
// changes with the state is filled in by render(), so the widgets it touches must all exist before
// the call at the end. The history is held as a plain pointer and has to outlive the view's use of
// it; showPrintHistory makes it a child of the view.
PosPrintHistoryView::PosPrintHistoryView(
    PrintDeliveryHistory *history, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_history(history)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("printHistoryView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(posStyledLabel(QStringLiteral("Print history"), PosText::title(), nullptr));
    QLabel *caption = cell(QStringLiteral("This till only. \"Sent\" means the printer accepted the "
                                          "job, not that paper came out."),
        PosText::caption().withColor(PosColors::muted));
    // Limits the caption to two lines plus 2 pixels of slack; a line height of 16 would give 34.
    caption->setMaximumHeight(int(PosText::caption().lineHeight() * 2) + 2);
    titles->addWidget(caption);
    // The stretch of 1 gives the titles the spare width and pushes the buttons to the right edge.
    header->addLayout(titles, 1);
    m_closeAll
        = new PosButton(QStringLiteral("Close all"), PosButtonKind::outline, PosButtonSize::xs);
    m_closeAll->setObjectName(QStringLiteral("printHistoryCloseAll"));
    m_refresh = new PosButton(QStringLiteral("Refresh"), PosButtonKind::outline, PosButtonSize::xs);
    m_refresh->setObjectName(QStringLiteral("printHistoryRefresh"));
    m_close = new PosIconButton(PosIcon::close, QStringLiteral("Close"), 36, 20);
    m_close->setObjectName(QStringLiteral("printHistoryClose"));
    header->addWidget(m_closeAll, 0, Qt::AlignTop);
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    m_error = cell(QString(), PosText::body().withColor(PosColors::danger));
    m_error->setObjectName(QStringLiteral("printHistoryError"));
    column->addWidget(m_error);

    auto *heads = new QHBoxLayout;
    const PosTextStyle headStyle = PosText::overline().withColor(PosColors::muted);
    heads->addWidget(cell(QStringLiteral("TIME"), headStyle, kTimeWidth));
    heads->addWidget(cell(QStringLiteral("DOCUMENT"), headStyle), 1);
    heads->addWidget(cell(QStringLiteral("PRINTER"), headStyle, kPrinterWidth));
    heads->addWidget(cell(QStringLiteral("STATUS"), headStyle, kStatusWidth));
    QLabel *action = cell(QStringLiteral("ACTION"), headStyle, kActionWidth);
    // Right-aligned to match the rows, whose buttons are pushed to the right by a stretch.
    action->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heads->addWidget(action);
    column->addLayout(heads);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("printHistoryRows"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar the rows have to fit the width, which is why their texts wrap.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    connect(m_closeAll, &PosPressable::clicked, this, [this] { run(m_history->resolveAll()); });
    connect(m_refresh, &PosPressable::clicked, this, [this] { run(m_history->refresh()); });
    connect(m_close, &PosPressable::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (m_onClose) {
            m_onClose();
        }
    });
    // Connected before the first render(), so a change that comes after construction is drawn; the
    // direct call below shows the state the history already has.
    connect(m_history, &PrintDeliveryHistory::changed, this, &PosPrintHistoryView::render);
    render();
}

// Limits the scroll area alone, so the header and column heads come on top of this height.
void PosPrintHistoryView::setBodyMaxHeight(int height)
{
    m_scroll->setMaximumHeight(height);
}

// Lets a history operation run without waiting for it. The continuation is empty because the
// outcome arrives through the changed signal, and passing this as context ties the continuation to
// the view's lifetime.
void PosPrintHistoryView::run(QCoro::Task<void> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

// Brings the whole view in line with the history. The list is built anew each time rather than
// patched, so no row keeps state of its own, and pointers to row widgets must not be held across a
// call.
void PosPrintHistoryView::render()
{
    const bool loading = m_history->loading();
    const bool busy = m_history->busy();
    // One time for the whole loop, so that all records are judged at the same moment.
    const QDateTime now = Clock::instance().now();
    bool anyClosable = false;
    for (const PrintDeliveryRecord &r : m_history->records()) {
        // Uses the same conversion as buildRow, so Close all is offered by the same rule that
        // gives a row its own close button.
        anyClosable = anyClosable || PosPrintRecord::from(r, now).canClose;
    }
    m_closeAll->setVisible(anyClosable);
    // Closing everything is held back during a load as well, when the records may be about to be
    // replaced. Refresh is disabled only while busy and shows the load as its spinner.
    m_closeAll->setEnabled(!busy && !loading);
    m_refresh->setLoading(loading);
    m_refresh->setEnabled(!busy);
    // The header's close button is disabled while an operation runs and comes back with the render
    // that follows its end.
    m_close->setEnabled(!busy);
    m_error->setVisible(m_history->error().has_value());
    m_error->setText(m_history->error().value_or(QString()));

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("printHistoryBody"));
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Loading is tested first, so the spinner replaces the rows even if the history still holds
    // the earlier records, and an unfinished first load is not shown as an empty history.
    if (loading) {
        auto *spinner = new PosSpinner(28);
        spinner->setObjectName(QStringLiteral("printHistoryLoading"));
        rows->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (m_history->records().isEmpty()) {
        QLabel *empty = cell(QStringLiteral("No saved print deliveries."),
            PosText::body().withColor(PosColors::muted));
        empty->setObjectName(QStringLiteral("printHistoryEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        rows->addWidget(empty);
    } else {
        for (int i = 0; i < m_history->records().size(); ++i) {
            // A divider goes above each row but the first: three rows get two dividers.
            if (i > 0) {
                auto *divider = new QFrame;
                divider->setFixedHeight(1);
                divider->setStyleSheet(
                    QStringLiteral("background: %1").arg(PosColors::line.name()));
                rows->addWidget(divider);
            }
            rows->addWidget(buildRow(i));
        }
    }
    // The body is stretched to the height of the scroll area; this takes up the rest so that a
    // short list stays at the top.
    rows->addStretch(1);
    // The rows shown may hold the button whose tap turned the history busy: they are freed once
    // the tap has been delivered, not by the scroll area at once.
    view_rebuild::retire(m_scroll->takeWidget());
    // The old body must be taken out before this, because setWidget deletes the widget it
    // replaces. It also turns on the new body's background fill, so the call that turns it off has
    // to come after.
    m_scroll->setWidget(body);
    // The scroll area paints its widget's background; the rows sit on the dialog's card.
    body->setAutoFillBackground(false);
    m_body = body;
}

// Builds the row for one record, laid out in the order of the column heads. The index must be
// valid for the current records and serves only to read the record and name the widget; the
// buttons remember the id instead, since positions can shift after a reload.
QWidget *PosPrintHistoryView::buildRow(int index)
{
    const PosPrintRecord row
        = PosPrintRecord::from(m_history->records().at(index), Clock::instance().now());
    const bool busy = m_history->busy();
    // Decides the look of the whole row: with no target, the detail line turns into a red warning
    // and the printer text goes faint.
    const bool hasTarget = !blank(row.target);
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("printHistoryRow_%1").arg(index));
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 10, 0, 10);

    line->addWidget(cell(row.time, PosText::body(), kTimeWidth), 0, Qt::AlignTop);

    auto *document = new QVBoxLayout;
    document->setSpacing(2);
    QLabel *name = cell(row.document, PosText::body().withWeight(600));
    name->setMaximumHeight(int(PosText::body().lineHeight() * 2) + 2);
    document->addWidget(name);
    QLabel *under = hasTarget
        ? cell(QStringLiteral("%1 attempt%2").arg(row.attempts).arg(row.attempts == 1 ? "" : "s"),
            PosText::caption().withColor(PosColors::muted))
        : cell(QStringLiteral("Printer not configured"),
            PosText::caption().withColor(PosColors::danger));
    under->setObjectName(QStringLiteral("printHistoryRowDetail"));
    document->addWidget(under);
    line->addLayout(document, 1);

    // With a target both names are shown, such as "Kitchen · Front". Without one it is the printer
    // name alone, or a dash if that is blank too. The target is dereferenced only after blank()
    // has ruled out an absent value.
    const QString printer = hasTarget ? row.printer + kDot + *row.target
                                      : (row.printer.trimmed().isEmpty() ? kDash : row.printer);
    QLabel *printerLabel = cell(printer,
        PosText::body().withColor(hasTarget ? PosColors::ink : PosColors::faint), kPrinterWidth);
    printerLabel->setObjectName(QStringLiteral("printHistoryRowPrinter"));
    line->addWidget(printerLabel, 0, Qt::AlignTop);

    // The pill sits in a cell of fixed width so that a short label does not pull the next column
    // to the left.
    auto *statusCell = new QWidget;
    statusCell->setFixedWidth(kStatusWidth);
    auto *statusLine = new QHBoxLayout(statusCell);
    statusLine->setContentsMargins(0, 0, 0, 0);
    auto *pill = new PosStatusPill(row.statusLabel, row.tone, PillVariant::tag);
    pill->setUpperCase(true);
    // The compact tag keeps the longest label ("Delivery uncertain") inside its column.
    pill->setPillHeight(20);
    // The size hint depends on the case and height set above, so it is read last. A hint of 170 by
    // 20 is cut to 140 by 20, while one of 90 by 20 stays as it is.
    pill->setFixedSize(pill->sizeHint().boundedTo(QSize(kStatusWidth, 100)));
    pill->setObjectName(QStringLiteral("printHistoryRowStatus"));
    statusLine->addWidget(pill, 0, Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(statusCell, 0, Qt::AlignTop);

    // Added even when the record allows no action, which keeps the columns of such a row in line
    // with the others.
    auto *actions = new QWidget;
    actions->setFixedWidth(kActionWidth);
    auto *actionLine = new QHBoxLayout(actions);
    actionLine->setContentsMargins(0, 0, 0, 0);
    actionLine->setSpacing(6);
    actionLine->addStretch(1);
    // Copied into the handlers because row is a local that is gone by the time a button is
    // pressed.
    const QString id = row.id;
    if (row.canRetry) {
        auto *retry = new PosButton(row.retryLabel, PosButtonKind::outline, PosButtonSize::xs);
        retry->setObjectName(QStringLiteral("printHistoryRetry"));
        retry->setEnabled(!busy);
        connect(retry, &PosPressable::clicked, this, [this, id] {
            // Looks the record up again at the press, so the history gets its present state and
            // not the one drawn. If the record has gone, the press does nothing.
            if (const auto record = m_history->recordWithId(id)) {
                run(m_history->retry(*record));
            }
        });
        actionLine->addWidget(retry);
    }
    if (row.canClose) {
        auto *close = new PosButton(
            QStringLiteral("No print needed"), PosButtonKind::ghost, PosButtonSize::xs);
        close->setObjectName(QStringLiteral("printHistoryResolve"));
        close->setEnabled(!busy);
        connect(close, &PosPressable::clicked, this, [this, id] {
            if (const auto record = m_history->recordWithId(id)) {
                run(m_history->resolve(*record));
            }
        });
        actionLine->addWidget(close);
    }
    line->addWidget(actions, 0, Qt::AlignTop);
    return widget;
}

// Opens the dialog and finishes when it is closed, so a caller can wait for that. It yields no
// result, and without a context it returns at once.
QCoro::Task<void> showPrintHistory(QWidget *context, std::shared_ptr<PrinterService> printer)
{
    if (!context || !context->window()) {
        co_return;
    }
    // Read once before the dialog opens: resizing the window later does not change the list's
    // limit. At a height of 768 the limit is int(768 * 0.6) = 460.
    const int windowHeight = context->window()->height();
    std::function<QWidget *(PosDialogRoute *)> builder = [printer, windowHeight](
                                                             PosDialogRoute *route) {
        PrintDeliveryHistory::Operations ops;
        // Each operation holds its own shared pointer, so the service stays alive as long as the
        // history keeps the operations, even if the caller lets go of it.
        ops.load = [printer] { return printer->getPrintDeliveries(); };
        ops.resolve = [printer](PrintDeliveryRecord r) { return printer->resolvePrintDelivery(r); };
        ops.resolveAll = [printer] { return printer->resolveAllPrintDeliveries(); };
        ops.retry = [printer](PrintDeliveryRecord r, bool confirmed) {
            return printer->retryPrintDelivery(r, confirmed);
        };
        // Questions open over this dialog rather than the original context. If the dialog has gone
        // by then, the pointer is null and ask() answers no.
        const QPointer<QWidget> over(route);
        auto *history = new PrintDeliveryHistory(
            std::move(ops), [over](PrintHistoryQuestion q) { return ask(over, q); });
        auto *view = new PosPrintHistoryView(history, [route] { route->close(); });
        // The view needs the history in its constructor, so ownership is settled afterwards: the
        // history is now deleted with the view.
        history->setParent(view);
        view->setBodyMaxHeight(int(windowHeight * PosPrintHistoryView::kBodyScreenShare));
        PosDialogShellInputs inputs;
        inputs.body = view;
        inputs.width = PosPrintHistoryView::kMaxWidth;
        // No insets and a flush body, because the view brings its own margins.
        inputs.insets = QMarginsF(0, 0, 0, 0);
        inputs.flushBody = true;
        auto *shell = new PosDialogShell(std::move(inputs));
        shell->setObjectName(QStringLiteral("printHistoryDialog"));
        // The view draws its own header (title, caption and its buttons beside them).
        if (auto *title = shell->findChild<QLabel *>(QStringLiteral("dialogTitle"))) {
            title->hide();
        }
        // Started only after the view has connected to the changed signal, so that it can show the
        // loading state and then the rows.
        QCoro::connect(history->refresh(), view, [] {});
        return shell;
    };
    QCoro::Task<std::optional<QVariant>> dialog
        = pos_dialog::show(context, std::move(builder), true);
    co_await std::move(dialog);
}
