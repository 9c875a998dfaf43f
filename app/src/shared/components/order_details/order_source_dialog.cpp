/*
 * Connects the timing dialog's view to its state: a user action changes the OrderTimingState, then
 * render() builds a fresh model from it and hands that to the view. The view is not read back, so
 * the state is the single source of what is shown and submitted. Order sources and picker answers
 * arrive later through coroutines tied to the dialog, and go the same way. The current time is
 * read anew for each step that depends on it, since the dialog can stay open for long.
 */
#include "shared/components/order_details/order_source_dialog.h"

#include "server/customer_service.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/order_details/date_time_picker.h"
#include "shared/components/view_utils.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QLocale>

namespace {

QDateTime now()
{
    return Clock::instance().now();
}

PosOrderWhen viewWhen(OrderWhen when)
{
    // ASAP leaves the switch and shares the final return, so a value outside the enum also becomes
    // ASAP; stateWhen() does the same in the other direction.
    switch (when) {
    case OrderWhen::today:
        return PosOrderWhen::today;
    case OrderWhen::anotherDay:
        return PosOrderWhen::anotherDay;
    case OrderWhen::asap:
        break;
    }
    return PosOrderWhen::asap;
}

OrderWhen stateWhen(PosOrderWhen when)
{
    switch (when) {
    case PosOrderWhen::today:
        return OrderWhen::today;
    case PosOrderWhen::anotherDay:
        return OrderWhen::anotherDay;
    case PosOrderWhen::asap:
        break;
    }
    return OrderWhen::asap;
}

// The sources, or nothing when they cannot be read: the dialog works without them.
QCoro::Task<std::optional<QList<OrderSource>>> fetchSources(
    std::shared_ptr<CustomerService> customers)
{
    if (!customers) {
        co_return std::nullopt;
    }
    try {
        co_return co_await customers->getOrderSources();
    } catch (const std::exception &e) {
        // A failed read is logged and ends as "nothing", so no exception reaches the constructor's
        // callback and the loading state can be ended there.
        qCWarning(lcUi) << "Order sources not read:" << e.what();
    } catch (...) {
        qCWarning(lcUi) << "Order sources not read";
    }
    co_return std::nullopt;
}

} // namespace

// The actions go to the base class before the members exist, which works because they only store
// the pointer and touch members when called. The state is built from m_inputs, not from the
// moved-from parameter, so m_inputs has to stay declared before m_state.
OrderSourceDialog::OrderSourceDialog(OrderSourceDialogInputs inputs,
    std::shared_ptr<CustomerService> customers, std::shared_ptr<DateTimePicker> picker,
    QWidget *parent)
    : PosTimingDialogView(PosTimingModel {}, actionsOf(this), parent)
    , m_inputs(std::move(inputs))
    , m_picker(std::move(picker))
    , m_state(m_inputs.order, now())
{
    setObjectName(QStringLiteral("orderSourceDialog"));
    // The base started with an empty model, so this first render shows the opening choice while
    // the sources are still being read.
    render();
    QCoro::connect(fetchSources(std::move(customers)), this,
        [this](std::optional<QList<OrderSource>> sources) {
            if (sources) {
                m_state.sourcesLoaded(std::move(*sources));
            } else {
                m_state.sourcesFailed();
            }
            render();
            // Emitted after the render, so a listener already finds the new list, or its absence,
            // in the view.
            emit sourcesSettled();
        });
}

PosTimingModel OrderSourceDialog::modelFor(
    const OrderTimingState &state, std::optional<int> collectionEta, std::optional<int> deliveryEta)
{
    PosTimingModel m;
    m.collection = state.isCollection();
    m.deliveryEnabled = state.deliveryEnabled();
    if (!m.deliveryEnabled) {
        m.deliveryNote = state.deliveryUnavailableReason();
    }
    m.when = viewWhen(state.when());
    // The estimate follows the order type: with 20 for collection and 45 for delivery, a delivery
    // shows "~45 min". Without a value for that type the text stays unset.
    if (const std::optional<int> eta = state.isCollection() ? collectionEta : deliveryEta) {
        m.asapEstimate = QStringLiteral("~%1 min").arg(*eta);
    }
    // The C locale keeps these labels in English whatever the device's language is.
    const QLocale c = QLocale::c();
    m.dateLabel = c.toString(state.deliveryDate().date(), QStringLiteral("ddd d MMM"));
    m.timeLabel = c.toString(state.deliveryDate().time(), QStringLiteral("HH : mm"));
    for (const OrderSource &s : state.sources()) {
        m.sources.push_back({ s.code, s.name });
    }
    m.selectedSource = state.selectedSourceCode();
    // Sources already known stay in view; the loading sign is for an empty list only.
    m.loadingSources = state.loadingSources() && state.sources().isEmpty();
    return m;
}

PosTimingActions OrderSourceDialog::actionsOf(OrderSourceDialog *self)
{
    PosTimingActions a;
    a.onOrderType = [self](bool collection) {
        self->m_state.setCollection(collection);
        self->render();
    };
    a.onWhen = [self](PosOrderWhen when) { self->chooseWhen(when); };
    a.onPickDate = [self] { self->pickDate(); };
    a.onPickTime = [self] { self->pickTime(); };
    a.onSource = [self](QString code) {
        self->m_state.selectSource(code);
        self->render();
    };
    a.onCancel = [self] {
        if (self->m_inputs.onCancel) {
            view_rebuild::callCopy(self->m_inputs.onCancel);
        }
    };
    a.onClose = a.onCancel;
    a.onSubmit = [self] { self->submit(); };
    return a;
}

void OrderSourceDialog::render()
{
    setModel(modelFor(m_state, m_inputs.collectionEtaMinutes, m_inputs.deliveryEtaMinutes));
}

void OrderSourceDialog::chooseWhen(PosOrderWhen when)
{
    const OrderTimingState::Picker next = m_state.setWhen(stateWhen(when), now());
    // Rendered before a picker opens, so the view already shows the new choice, and keeps it if
    // the picker is dismissed.
    render();
    if (next == OrderTimingState::Picker::time) {
        pickTime();
    } else if (next == OrderTimingState::Picker::date) {
        pickDate();
    }
}

void OrderSourceDialog::pickTime()
{
    if (!m_picker) {
        return;
    }
    // The answer is dropped when the dialog has closed meanwhile.
    QCoro::connect(m_picker->pickTime(this, m_state.deliveryDate().time()), this,
        [this](std::optional<QTime> time) {
            if (time) {
                m_state.timePicked(*time);
                render();
            }
        });
}

void OrderSourceDialog::pickDate()
{
    if (!m_picker) {
        return;
    }
    const OrderTimingState::DateRange range = m_state.dateRange(now());
    QCoro::connect(m_picker->pickDate(this, range.first, range.initial, range.last), this,
        [this](std::optional<QDate> date) {
            if (date) {
                // The clock is read again here because time has passed while the date picker was
                // open.
                m_state.datePicked(*date, now());
                render();
            }
        });
}

void OrderSourceDialog::submit()
{
    const OrderTimingState::Submission s = m_state.submit(now());
    // A refused choice shows its reason and leaves the dialog open with the state as it was, so
    // the user can correct it.
    if (!s.result) {
        PosToast::error(this, s.error);
        return;
    }
    if (m_inputs.onSubmit) {
        view_rebuild::callCopy(m_inputs.onSubmit, *s.result);
    }
}
