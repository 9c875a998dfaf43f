/*
 * Shows the manual discount dialog and hands its outcome back to the caller as an order or
 * nothing. show() opens a route whose builder creates the state and the view; from then on keys
 * and taps travel from the model's callbacks into the state, and the state's changed() signal
 * brings a freshly built model back. The order of a successful apply leaves through a shared slot,
 * which show() reads once the route has ended.
 */
#include "pages/discounts/discount_manual.h"

#include "pages/discounts/discount_manual_state.h"
#include "pages/discounts/pos_manual_discount_view.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"

#include <QPointer>

namespace {

// The order a successful apply closes the dialog with.
using AppliedOrder = std::shared_ptr<std::optional<Order>>;

PosManualDiscountModel manualModel(
    DiscountManualState *state, PosDialogRoute *route, AppliedOrder applied)
{
    const QPointer<DiscountManualState> s(state);
    const QPointer<PosDialogRoute> r(route);
    PosManualDiscountModel m;
    m.layout = PosLayout::of(route);
    m.percent = state->isPercent();
    m.amountText = state->amountText();
    m.canApply = state->canApply();
    m.busy = state->busy();
    m.reasonText = state->reason();
    m.onKindChanged = [s](bool percent) {
        if (s) {
            s->setKind(percent ? DiscountType::percent : DiscountType::amount);
        }
    };
    m.onDigit = [s](QString key) {
        if (s) {
            s->onDigit(key);
        }
    };
    m.onBackspace = [s] {
        if (s) {
            s->onBackspace();
        }
    };
    m.onReasonEdited = [s](QString text) {
        if (s) {
            s->setReason(text);
        }
    };
    // Cancel does nothing during an apply, since closing then would drop the answer still on its
    // way.
    m.onCancel = [s, r] {
        if (s && r && !s->busy()) {
            r->close();
        }
    };
    m.onApply = [s, r, applied] {
        if (!s) {
            return;
        }
        // The answer is stored before the route closes, because show() reads the slot once the
        // dialog ends. An empty answer closes nothing, so the typed value and reason remain for
        // another try.
        QCoro::connect(s->apply(), s.data(), [r, applied](std::optional<Order> order) {
            if (order && r) {
                *applied = std::move(order);
                r->close(QVariant(true));
            }
        });
    };
    return m;
}

} // namespace

PosManualDiscountView *DiscountManual::build(
    DiscountManualState *state, PosDialogRoute *route, AppliedOrder applied)
{
    auto *view = new PosManualDiscountView(manualModel(state, route, applied));
    state->setParent(view);
    const QPointer<PosManualDiscountView> shown(view);
    // Queued, so the model and its callbacks are replaced after the callback that caused the
    // change has returned, not while it runs.
    QObject::connect(
        state, &DiscountManualState::changed, view,
        [shown, state, route, applied] {
            if (shown) {
                shown->setModel(manualModel(state, route, applied));
            }
        },
        Qt::QueuedConnection);
    QObject::connect(state, &DiscountManualState::failed, view,
        [shown](const QString &text) { PosToast::error(shown.data(), text); });
    return view;
}

QCoro::Task<std::optional<Order>> DiscountManual::show(QWidget *context, DiscountServices services,
    Order order, std::function<void(Order)> onServerCopy)
{
    const auto applied = std::make_shared<std::optional<Order>>();
    std::function<QWidget *(PosDialogRoute *)> builder
        = [services, order, onServerCopy, applied](PosDialogRoute *route) -> QWidget * {
        route->setBarrierOpacity(0);
        // Created without a parent; build() hands it to the view, which then owns it.
        auto *state = new DiscountManualState(services, order);
        if (onServerCopy) {
            QObject::connect(state, &DiscountManualState::serverCopy, state, onServerCopy);
        }
        return build(state, route, applied);
    };
    // Not closed by a tap outside: an apply under way would lose its answer.
    QCoro::Task<std::optional<QVariant>> dialog
        = pos_dialog::show(context, std::move(builder), false);
    co_await std::move(dialog);
    co_return *applied;
}
