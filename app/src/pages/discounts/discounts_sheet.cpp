/*
 * Runs the discounts sheet and reports the order it ends with. show() creates a state and a view
 * for the route, starts loading the templates and mirrors the state's changes into a record that
 * outlives both. The view's callbacks start coroutines on the state, whose changed() signal leads
 * to a new model; the manual dialog is opened with the state's services and feeds a server copy
 * back to it. open() does the same with a stored context and services fetched on each call.
 */
#include "pages/discounts/discounts_sheet.h"

#include "pages/discounts/discount_manual.h"
#include "pages/discounts/discounts_sheet_state.h"
#include "pages/discounts/pos_discounts_view.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"

namespace {

PosDiscountsModel sheetModel(
    DiscountsSheetState *state, PosDialogRoute *route, const DiscountsSheet::ManualDialog &manual)
{
    const QPointer<DiscountsSheetState> s(state);
    const QPointer<PosDialogRoute> r(route);
    PosDiscountsModel m;
    m.layout = PosLayout::of(route);
    m.subtitle = state->subtitle();
    m.applied = state->appliedLines();
    m.tiles = state->tiles();
    m.loading = state->loading();
    m.busy = state->busy();
    m.couponText = state->couponText();
    m.errorText = state->errorText();
    m.onCouponEdited = [s](QString text) {
        if (s) {
            s->setCouponText(text);
        }
    };
    // Nothing is done here when the task ends; the view follows through the state's signals.
    m.onTemplateTapped = [s](QString templateId) {
        if (s) {
            QCoro::connect(s->applyTemplate(std::move(templateId)), s.data(), [] {});
        }
    };
    m.onApplyCoupon = [s] {
        if (s) {
            QCoro::connect(s->applyCoupon(), s.data(), [] {});
        }
    };
    m.onOpenManual = [s, r, manual] {
        if (!s || !manual) {
            return;
        }
        // The order is the one the state passes when it calls this entry, not one captured at the
        // tap. If the state has gone by then, empty services are passed, with which
        // DiscountManualState::apply() returns at once.
        const DiscountsSheetState::ManualEntry entry = [s, r, manual](Order order) {
            const std::function<void(Order)> onServerCopy = [s](Order copy) {
                if (s) {
                    s->adoptServerCopy(copy);
                }
            };
            return manual(
                r.data(), s ? s->services() : DiscountServices {}, std::move(order), onServerCopy);
        };
        QCoro::connect(s->openManualEntry(entry), s.data(), [] {});
    };
    // Closing with a value lets show() tell Done from a tap outside. It is ignored while the state
    // is busy.
    m.onDone = [s, r] {
        if (s && r && !s->busy()) {
            r->close(QVariant(true));
        }
    };
    return m;
}

} // namespace

DiscountsSheet::DiscountsSheet(
    QPointer<QWidget> context, std::function<DiscountServices()> services)
    : m_context(std::move(context))
    , m_services(std::move(services))
{ }

QCoro::Task<std::optional<Order>> DiscountsSheet::open(Order order)
{
    if (!m_context || !m_services) {
        co_return std::nullopt;
    }
    co_return co_await show(m_context.data(), m_services(), std::move(order));
}

PosDiscountsView *DiscountsSheet::build(
    DiscountsSheetState *state, PosDialogRoute *route, ManualDialog manual)
{
    auto *view = new PosDiscountsView(sheetModel(state, route, manual));
    state->setParent(view);
    const QPointer<PosDiscountsView> shown(view);
    QObject::connect(
        state, &DiscountsSheetState::changed, view,
        [shown, state, route, manual] {
            if (shown) {
                shown->setModel(sheetModel(state, route, manual));
            }
        },
        Qt::QueuedConnection);
    QObject::connect(state, &DiscountsSheetState::errorToast, view,
        [shown](const QString &text) { PosToast::error(shown.data(), text); });
    return view;
}

QCoro::Task<std::optional<Order>> DiscountsSheet::show(
    QWidget *context, DiscountServices services, Order order)
{
    // The order as the server last returned it, kept here: the sheet's own state goes with its
    // view when the dialog closes.
    struct Outcome
    {
        Order current;
        bool changed = false;
    };
    // Starts with the order given, so Done without a change returns that same order.
    const auto outcome = std::make_shared<Outcome>(Outcome { order, false });
    std::function<QWidget *(PosDialogRoute *)> builder
        = [services, order, outcome](PosDialogRoute *route) -> QWidget * {
        auto *state = new DiscountsSheetState(services, order);
        // Unlike the queued redraw, this runs directly inside the emit, so the record is current
        // even if the sheet closes before the next redraw. It is connected before the templates
        // start loading, so no change from that is missed.
        QObject::connect(state, &DiscountsSheetState::changed, state, [state, outcome] {
            outcome->current = state->currentOrder();
            outcome->changed = state->orderReplaced();
        });
        QCoro::connect(state->loadTemplates(), state, [] {});
        return build(state, route, &DiscountManual::show);
    };
    QCoro::Task<std::optional<QVariant>> dialog = pos_dialog::show(context, std::move(builder));
    const std::optional<QVariant> result = co_await std::move(dialog);
    // Done and the close button return the current order; a tap outside returns it only once
    // something was changed, so the screen shows the server's totals.
    if (result || outcome->changed) {
        co_return outcome->current;
    }
    co_return std::nullopt;
}
