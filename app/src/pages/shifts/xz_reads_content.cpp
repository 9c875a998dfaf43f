/*
 * Joins the shift's flows to their view: the state object runs the work, its signals come back
 * here as toasts, dialogs or a refresh, and the view only gets a new model. A tap calls a callback
 * of the model, which starts a flow on the state or opens a dialog; when the state reports a
 * change, the model is built again in full. State and view are children of this widget, so
 * callbacks hold guarded pointers and check them, as the screen may be gone by the time they run.
 */
#include "pages/shifts/xz_reads_content.h"

#include "config/app_config.h"
#include "pages/shifts/model/xz_reads_content_state.h"
#include "pages/shifts/pos_shift_view.h"
#include "peripheral/escpos/shift_read_printing.h"
#include "shared/components/cash_expense_dialog.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/end_shift_dialog.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_text.h"
#include "utils/app_restart_util.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

XZReadsContent::XZReadsContent(
    Shift shift, ShiftScreenServices services, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_state(new XZReadsContentState(std::move(shift), std::move(services), this))
    , m_view(new PosShiftView(this))
    , m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("xzReadsContent"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_state, &XZReadsContentState::changed, this, [this] {
        // Rebuilt after the tap that caused it has returned: the view replaces its buttons.
        if (!m_refreshQueued) {
            // Further changes before the timer fires are dropped, as the one refresh reads the
            // state at that time.
            m_refreshQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_refreshQueued = false;
                refresh();
            });
        }
    });
    connect(m_state, &XZReadsContentState::toast, this, [this](bool success, const QString &text) {
        if (success) {
            PosToast::success(this, text);
        } else {
            PosToast::error(this, text);
        }
    });
    connect(m_state, &XZReadsContentState::errorDialog, this,
        [this](const QString &text) { showErrorDialog(this, text); });
    connect(m_state, &XZReadsContentState::shiftGone, this, [this](const QString &text) {
        // Closed elsewhere: nothing on this screen can be done with it any more.
        PosToast::error(this, text);
        if (m_onBack) {
            m_onBack();
        }
    });
    connect(m_state, &XZReadsContentState::shiftEnded, this, [this] {
        // The terminal cannot restart itself: the sequence signs staff out and closes it.
        QCoro::connect(
            AppRestartUtil::restartAppAfterZRead(m_state->services().config), this, [] {});
    });
    refresh();
}

void XZReadsContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the layout value differs from the one drawn; otherwise the Qt layouts
    // absorb the new size.
    if (PosLayout::of(this) != m_view->model().layout) {
        refresh();
    }
}

void XZReadsContent::refresh()
{
    const QPointer<XZReadsContent> self(this);
    // Turns a flow of the state into a callback: the member pointer is called when the tap comes,
    // provided the screen still exists, and the tap returns without waiting for the flow to
    // finish.
    const auto run = [self](QCoro::Task<void> (XZReadsContentState::*flow)()) {
        return [self, flow] {
            if (self) {
                QCoro::connect((self->m_state->*flow)(), self.data(), [] {});
            }
        };
    };
    PosShiftViewModel model;
    model.layout = PosLayout::of(this);
    model.summary = m_state->summary();
    model.onBack = [self] {
        if (self && self->m_onBack) {
            self->m_onBack();
        }
    };
    model.onCashExpense = [self] {
        if (self) {
            self->showCashExpenseDialog();
        }
    };
    model.onPrintXRead = run(&XZReadsContentState::printXRead);
    model.onOpenDrawer = run(&XZReadsContentState::openDrawer);
    // Left empty while the shift ends: the view applies no ending check of its own to this action,
    // and an empty callback disables the button.
    if (!m_state->endingShift()) {
        model.onEndShift = [self] {
            if (self) {
                self->showEndShiftDialog();
            }
        };
    }
    model.printing = m_state->printing();
    model.endingShift = m_state->endingShift();
    model.openingDrawer = m_state->openingDrawer();
    m_view->setModel(std::move(model));
}

void XZReadsContent::showCashExpenseDialog()
{
    const QPointer<XZReadsContentState> state(m_state);
    // Failures of addExpense pass through to whoever awaits this task. Captures of a coroutine
    // lambda live in the lambda, not in the coroutine frame, so state is read before the first
    // suspension and not after it.
    CashExpenseDialogState::Add add
        = [state](MinorUnits amount, QString description) -> QCoro::Task<void> {
        if (!state) {
            co_return;
        }
        co_await state->addExpense(amount, std::move(description));
    };
    QCoro::connect(CashExpenseDialog::show(this, m_state->currencySymbol(), std::move(add)), this,
        [](bool) {});
}

void XZReadsContent::showEndShiftDialog()
{
    if (m_readingForEnd) {
        return;
    }
    // Set until the shift has been read, so a second tap during a slow read cannot open two
    // counts.
    m_readingForEnd = true;
    QCoro::connect(openEndShiftDialog(), this, [] {});
}

QCoro::Task<void> XZReadsContent::openEndShiftDialog()
{
    const QPointer<XZReadsContent> self(this);
    // The count is made against the shift as the server has it now, not as the screen opened.
    const std::optional<Shift> shift = co_await m_state->readShiftForEnd();
    if (!self) {
        co_return;
    }
    // Cleared as soon as the read is over, with or without a shift, so that the button works again
    // after a failed read. Members may be touched only after the check of self above.
    m_readingForEnd = false;
    if (!shift) {
        co_return;
    }
    const ZReadActions actions = zReadActions(m_state);
    co_await EndShiftDialog::show(
        this, *shift, m_state->currencySymbol(), actions.print, actions.confirm);
}

// Both actions check the state when called: once it is gone, print answers with a default outcome
// and confirm with false, meaning not ended.
XZReadsContent::ZReadActions XZReadsContent::zReadActions(XZReadsContentState *screen)
{
    const QPointer<XZReadsContentState> state(screen);
    ZReadActions actions;
    actions.print
        = [state](Shift shift, MinorUnits cash) -> QCoro::Task<shift_read_printing::Outcome> {
        if (!state) {
            co_return shift_read_printing::Outcome {};
        }
        co_return co_await state->printZRead(std::move(shift), cash);
    };
    actions.confirm = [state](MinorUnits cash) -> QCoro::Task<bool> {
        if (!state) {
            co_return false;
        }
        co_return co_await state->handleEndShift(cash);
    };
    return actions;
}

void XZReadsContent::showErrorDialog(QWidget *context, const QString &message)
{
    std::function<QWidget *(PosDialogRoute *)> builder = [message](PosDialogRoute *route) {
        // The button holds the route only as a guarded pointer, so a press after the route is gone
        // does nothing.
        const QPointer<PosDialogRoute> owner(route);
        auto *content = posStyledLabel(message, PosText::body(), nullptr);
        content->setObjectName(QStringLiteral("errorDialogMessage"));
        content->setWordWrap(true);
        auto *ok = new PosDialogButton(true, QObject::tr("OK"), [owner] {
            if (owner) {
                owner->close();
            }
        });
        ok->setObjectName(QStringLiteral("errorDialogOk"));
        auto *dialog
            = new PosDialog(QObject::tr("Error"), content, std::nullopt, std::nullopt, { ok });
        dialog->setObjectName(QStringLiteral("errorDialog"));
        return dialog;
    };
    QCoro::connect(pos_dialog::show(context, std::move(builder), true), context,
        [](std::optional<QVariant>) {});
}
