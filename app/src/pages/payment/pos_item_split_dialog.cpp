/*
 * Runs the split-by-item dialog and hands back the edited plan. show() moves its arguments into a
 * state object, and a panel ties that state to the view: taps call the state, the state signals a
 * change, and the panel gives the view a fresh model. The plan travels back through a shared
 * optional that only Take payment fills, so show() has to read it after the route has closed.
 */
#include "pages/payment/pos_item_split_dialog.h"

#include "pages/payment/pos_item_split_view.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_colors.h"

#include <QCoroTask>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kItemSplitMaxWidth = 1240;
constexpr int kItemSplitMaxHeight = 820;

// The dialog's white panel: owns the state, renders it into the view after every change.
class ItemSplitPanel final : public QWidget
{
public:
    ItemSplitPanel(PosDialogRoute *route, PosItemSplitDialogState *state,
        std::shared_ptr<std::optional<ItemSplit>> result)
        : m_state(state)
    {
        // The panel becomes the state's parent, so both go together when the dialog is torn down.
        setObjectName(QStringLiteral("itemSplitDialog"));
        state->setParent(this);
        if (route) {
            const QSize window = route->size();
            // The panel takes 96% of the route up to a fixed limit: a 1280 by 900 route gives 1228
            // by 820, as the height of 864 is cut to the limit.
            setFixedSize(std::min(kItemSplitMaxWidth, int(window.width() * 0.96)),
                std::min(kItemSplitMaxHeight, int(window.height() * 0.96)));
        }
        // The callbacks hold weak pointers, so a tap that comes after the route or the state has
        // gone does nothing.
        const QPointer<PosDialogRoute> r(route);
        const QPointer<PosItemSplitDialogState> s(state);
        PosItemSplitActions actions;
        actions.tapItem = [s](QString key) {
            if (s) {
                s->tapItem(key);
            }
        };
        actions.selectGuest = [s](int guest) {
            if (s) {
                s->selectGuest(guest);
            }
        };
        actions.addGuest = [s] {
            if (s) {
                s->addGuest();
            }
        };
        actions.removeGuest = [s] {
            if (s) {
                s->removeGuest();
            }
        };
        actions.print = [this, s] {
            if (s) {
                // The tap returns without waiting for the print to finish, and the empty
                // continuation means nothing follows here.
                QCoro::connect(s->print(), this, [] {});
            }
        };
        // The plan is stored before the route closes, because show() reads it once the close has
        // resumed it.
        actions.takePayment = [r, s, result] {
            if (r && s) {
                *result = s->plan();
                r->close(QVariant(true));
            }
        };
        // Nothing is written to the result here, so it stays empty and show() answers nullopt.
        actions.back = [r] {
            if (r) {
                r->close();
            }
        };
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new PosItemSplitView(std::move(actions), this);
        layout->addWidget(m_view);
        // The first model goes in directly; later ones pass through the queue.
        m_view->setModel(state->model());
        connect(state, &PosItemSplitDialogState::changed, this, [this] { scheduleRebuild(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(frame, PosColors::white);
    }

private:
    // The view is rebuilt after the tap that changed the state has returned.
    void scheduleRebuild()
    {
        if (m_rebuildQueued) {
            return;
        }
        m_rebuildQueued = true;
        // Several changes within one tap lead to a single rebuild. The flag is cleared before
        // setModel(), so a change made during the rebuild can queue the next one. With the panel
        // as context, a pending call is dropped if the panel is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rebuildQueued = false;
                m_view->setModel(m_state->model());
            },
            Qt::QueuedConnection);
    }

    // A child of the panel, so the plain pointer is good for the panel's lifetime.
    PosItemSplitDialogState *m_state;
    PosItemSplitView *m_view = nullptr;
    bool m_rebuildQueued = false;
};

} // namespace

namespace PosItemSplitDialog {

QCoro::Task<std::optional<ItemSplit>> show(
    QWidget *context, ItemSplit plan, GuestBillPrint print, ItemSplitContext splitContext)
{
    const auto result = std::make_shared<std::optional<ItemSplit>>();
    std::function<QWidget *(PosDialogRoute *)> build
        = [&plan, &print, &splitContext, result](PosDialogRoute *route) {
              // The moves use up the arguments, so this builder can serve one call only.
              auto *state = new PosItemSplitDialogState(
                  std::move(plan), std::move(splitContext), std::move(print));
              return new ItemSplitPanel(route, state, result);
          };
    const std::optional<QVariant> closed = co_await pos_dialog::show(context, build, false);
    if (!closed) {
        co_return std::nullopt;
    }
    co_return *result;
}

} // namespace PosItemSplitDialog
