/*
 * Builds the two modal-style dialogs of a repeat and turns their closing into coroutine results.
 * Each function hands pos_dialog::show a builder that creates the widgets once a route exists,
 * then suspends until an answer comes back. The buttons carry that answer by closing the route
 * with a QVariant, which the awaiting function reads or discards. Both share the paragraph helper
 * for their text.
 */
#include "pages/create_order/repeat_order_dialogs.h"

#include "shared/components/pos_dialog.h"
#include "theme/pos_colors.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace repeat_order_dialogs {

namespace {

constexpr qreal kConfirmWidth = 400;
constexpr qreal kConfirmHeight = 250;
constexpr qreal kReportWidth = 480;
constexpr qreal kReportHeight = 420;

QLabel *paragraph(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Plain text keeps QLabel from guessing at rich text, so angle brackets in a product name or
    // error are shown as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QCoro::Task<bool> confirmDiscardCurrentBasket(QWidget *context)
{
    const std::function<QWidget *(PosDialogRoute *)> build = [](PosDialogRoute *route) {
        // The buttons hold the route weakly: a click that arrives after the route is gone finds a
        // null pointer and does nothing.
        const QPointer<PosDialogRoute> r(route);
        auto *message
            = paragraph(repeat_order_texts::confirmMessage, QStringLiteral("repeatConfirmMessage"));
        message->setAlignment(Qt::AlignCenter);
        auto *cancel = new PosDialogButton(false, repeat_order_texts::confirmCancel, [r] {
            if (r) {
                r->close(QVariant(false));
            }
        });
        cancel->setObjectName(QStringLiteral("repeatConfirmCancel"));
        auto *repeat = new PosDialogButton(true, repeat_order_texts::confirmAccept, [r] {
            if (r) {
                r->close(QVariant(true));
            }
        });
        repeat->setObjectName(QStringLiteral("repeatConfirmAccept"));
        auto *dialog = new PosDialog(repeat_order_texts::confirmTitle, message, kConfirmWidth,
            kConfirmHeight, { cancel, repeat });
        dialog->setObjectName(QStringLiteral("repeatConfirmDialog"));
        return dialog;
    };
    auto shown = pos_dialog::show(context, build, true);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // An empty optional short-circuits to false before the QVariant is read, so a dialog that ends
    // without a value counts as a refusal.
    co_return answer && answer->toBool();
}

QCoro::Task<void> showReport(QWidget *context, RepeatOrderReport report)
{
    // Capturing by reference works because report is a by-value coroutine parameter: it lives in
    // the coroutine frame until the await below has ended.
    const std::function<QWidget *(PosDialogRoute *)> build = [&report](PosDialogRoute *route) {
        const QPointer<PosDialogRoute> r(route);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        if (report.errorText) {
            auto *error = paragraph(*report.errorText, QStringLiteral("repeatReportError"));
            QPalette palette = error->palette();
            palette.setColor(QPalette::WindowText, PosColors::danger);
            error->setPalette(palette);
            column->addWidget(error);
        }
        // The index is part of the object name, so two paragraphs become repeatReportText_0 and
        // repeatReportText_1; the error label does not shift the numbering.
        for (int i = 0; i < report.paragraphs.size(); ++i) {
            column->addWidget(
                paragraph(report.paragraphs[i], QStringLiteral("repeatReportText_%1").arg(i)));
        }
        // The stretch takes the spare height, which keeps a short report at the top.
        column->addStretch();
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("repeatReportScroll"));
        scroll->setWidget(content);
        // The content follows the viewport's width, which gives the wrapping labels a width to
        // wrap to.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *ok = new PosDialogButton(true, repeat_order_texts::reportOk, [r] {
            if (r) {
                r->close(QVariant(true));
            }
        });
        ok->setObjectName(QStringLiteral("repeatReportOk"));
        auto *dialog = new PosDialog(
            repeat_order_texts::reportTitle, scroll, kReportWidth, kReportHeight, { ok });
        dialog->setObjectName(QStringLiteral("repeatReportDialog"));
        return dialog;
    };
    auto shown = pos_dialog::show(context, build, true);
    [[maybe_unused]] const std::optional<QVariant> closed = co_await std::move(shown);
}

} // namespace repeat_order_dialogs
