/*
 * Runs the opening float dialog from key press to started shift. Keys change the state object, its
 * changed signal makes the dialog rebuild its whole model, and the model's callbacks lead back to
 * the state and the route. Confirming awaits the caller's start; a shift is passed to the done
 * callback and closes the route, while a failure leaves the dialog open.
 */
#include "shared/components/opening_drawer_dialog.h"

#include "shared/components/pos_dialog.h"
#include "shared/utils/amount_input/amount_input.h"

#include <QPointer>

OpeningDrawerDialogState::OpeningDrawerDialogState(
    Confirm onConfirm, bool dismissible, QObject *parent)
    : QObject(parent)
    , m_onConfirm(std::move(onConfirm))
    , m_dismissible(dismissible)
{ }

void OpeningDrawerDialogState::onDigit(const QString &key)
{
    m_amountCents = amount_input::appendAmountDigit(m_amountCents, key);
    m_entered = true;
    emit changed();
}

void OpeningDrawerDialogState::onBackspace()
{
    // Reaching 0 keeps m_entered, so a float of 0 can still be confirmed; one more backspace at 0
    // clears it and confirm refuses again.
    if (m_amountCents > 0) {
        m_amountCents = amount_input::removeAmountDigit(m_amountCents);
    } else {
        m_entered = false;
    }
    emit changed();
}

QCoro::Task<std::optional<Shift>> OpeningDrawerDialogState::confirm()
{
    // A refusal here is not a failed start: m_failedOnce stays as it was, so a second tap while
    // busy does not unlock cancel.
    if (m_busy || !m_entered || !m_onConfirm) {
        co_return std::nullopt;
    }
    // The dialog may be destroyed during the await, so members are touched afterwards only if this
    // guard still holds. The shift is returned either way.
    const QPointer<OpeningDrawerDialogState> self(this);
    m_busy = true;
    emit changed();
    // The local copy lives in the coroutine frame, so the callable and its captures outlast this
    // object if it goes away mid-start.
    const Confirm run = m_onConfirm;
    std::optional<Shift> shift;
    try {
        shift = co_await run(m_amountCents);
    } catch (...) {
        // The caller reports its own failures; one that escapes still leaves the dialog usable.
    }
    if (self) {
        m_busy = false;
        // From now on cancellable() is true even for a dialog opened as not dismissible.
        if (!shift) {
            m_failedOnce = true;
        }
        emit changed();
    }
    co_return shift;
}

OpeningDrawerDialog::OpeningDrawerDialog(
    Inputs inputs, PosDialogRoute *route, std::function<void(Shift)> done, QWidget *parent)
    : PosOpeningFloatView(
        [&inputs] {
            // The base class is initialised before the members, so inputs is still whole here;
            // onConfirm is moved out only afterwards, for m_state.
            PosOpeningFloatModel model;
            model.title = tr("Start shift");
            model.subtitle = inputs.subtitle.value_or(kDefaultSubtitle);
            model.amountLabel = tr("Opening float");
            return model;
        }(),
        parent)
    , m_state(new OpeningDrawerDialogState(std::move(inputs.onConfirm), inputs.dismissible, this))
    , m_symbol(inputs.symbol)
    , m_route(route)
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("openingDrawerDialog"));
    // Drawn after the key press that caused it has returned.
    connect(
        m_state, &OpeningDrawerDialogState::changed, this, [this] { setModel(buildModel()); },
        Qt::QueuedConnection);
    setModel(buildModel());
}

PosOpeningFloatModel OpeningDrawerDialog::buildModel() const
{
    // Starting from the current model carries over the title, subtitle and label set in the
    // constructor.
    PosOpeningFloatModel m = model();
    m.layout = PosLayout::of(this);
    m.amountText = money::format(m_symbol, m_state->amountCents());
    m.canConfirm = m_state->entered();
    m.busy = m_state->busy();
    const QPointer<OpeningDrawerDialogState> state(m_state);
    const QPointer<PosDialogRoute> route(m_route);
    m.onDigit = [state](QString key) {
        if (state) {
            state->onDigit(key);
        }
    };
    m.onBackspace = [state] {
        if (state) {
            state->onBackspace();
        }
    };
    if (m_state->cancellable()) {
        m.onCancel = [route] {
            if (route) {
                route->close();
            }
        };
    } else {
        m.onCancel = nullptr;
    }
    const QPointer<const OpeningDrawerDialog> self(this);
    m.onConfirm = [self, state, route] {
        if (!state) {
            return;
        }
        // With the state as context, the callback is dropped once the state is gone. An empty
        // shift returns early and leaves the dialog open for another try.
        QCoro::connect(state->confirm(), state.data(), [self, route](std::optional<Shift> shift) {
            if (!shift || !self || !route) {
                return;
            }
            // Must come before the close: show() reads the shift as soon as its await on the
            // dialog ends.
            if (self->m_done) {
                self->m_done(*shift);
            }
            route->close(QVariant(true));
        });
    };
    return m;
}

QCoro::Task<std::optional<Shift>> OpeningDrawerDialog::show(QWidget *context, Inputs inputs)
{
    // The route's result is just a QVariant of true, so the shift itself travels through this
    // shared slot, owned by both the coroutine and the dialog's callback.
    const auto started = std::make_shared<std::optional<Shift>>();
    std::function<QWidget *(PosDialogRoute *)> builder
        = [inputs = std::move(inputs), started](PosDialogRoute *route) {
              return new OpeningDrawerDialog(
                  inputs, route, [started](Shift shift) { *started = std::move(shift); });
          };
    QCoro::Task<std::optional<QVariant>> dialog
        = pos_dialog::show(context, std::move(builder), false);
    const std::optional<QVariant> closed = co_await std::move(dialog);
    if (!closed) {
        co_return std::nullopt;
    }
    co_return *started;
}
