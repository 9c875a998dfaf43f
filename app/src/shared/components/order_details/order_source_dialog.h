#pragma once

#include "shared/components/design/pos_timing_dialog_view.h"
#include "shared/components/order_details/model/order_timing_state.h"

#include <functional>
#include <memory>
#include <optional>

class CustomerService;
class DateTimePicker;

// What the opener of the timing dialog gives it.
struct OrderSourceDialogInputs
{
    OrderTimingInputs order;
    // The store's estimates in minutes, shown after "ASAP" for the chosen type.
    std::optional<int> collectionEtaMinutes;
    std::optional<int> deliveryEtaMinutes;
    std::function<void()> onCancel;
    std::function<void(OrderSourceDialogResult)> onSubmit;
};

// The "When and how" dialog of a delivery or collection order: keeps the choice while it is open,
// reads the order sources once at opening and hands the choice to onSubmit. It never closes
// itself; the opener does in onCancel and onSubmit.
class OrderSourceDialog : public PosTimingDialogView
{
    Q_OBJECT
public:
    OrderSourceDialog(OrderSourceDialogInputs inputs, std::shared_ptr<CustomerService> customers,
        std::shared_ptr<DateTimePicker> picker, QWidget *parent = nullptr);

    const OrderTimingState &state() const { return m_state; }

    // The view's model for a state: labels, the estimate and the sources in display order.
    static PosTimingModel modelFor(const OrderTimingState &state, std::optional<int> collectionEta,
        std::optional<int> deliveryEta);

signals:
    // The source request ended (with a list or not); the view shows the outcome.
    void sourcesSettled();

private:
    // The view's actions, bound to the dialog (made before the dialog's members exist).
    static PosTimingActions actionsOf(OrderSourceDialog *self);
    void render();
    void chooseWhen(PosOrderWhen when);
    void pickTime();
    void pickDate();
    void submit();

    OrderSourceDialogInputs m_inputs;
    std::shared_ptr<DateTimePicker> m_picker;
    OrderTimingState m_state;
};
