/*
 * Puts a view on screen as a modal route that the view closes through a callback, and gives
 * loading dialogs their layout, first draw and redraw once their reads end.
 */
#include "pages/order_hub/drivers/driver_dialog_route.h"

#include "server/error_texts.h"
#include "shared/components/pos_dialog.h"

#include <QVBoxLayout>

namespace driver_dialogs {

QCoro::Task<std::optional<QVariant>> showClosable(
    QWidget *context, std::function<QWidget *(Close)> make)
{
    std::function<QWidget *(PosDialogRoute *)> builder = [make](PosDialogRoute *route) {
        const QPointer<PosDialogRoute> r(route);
        return make([r](std::optional<QVariant> value) {
            // The view may call back after the route is gone; the guarded pointer makes such a
            // late close do nothing.
            if (r) {
                r->close(std::move(value));
            }
        });
    };
    QCoro::Task<std::optional<QVariant>> shown
        = pos_dialog::show(context, std::move(builder), true);
    co_return co_await std::move(shown);
}

void LoadingDialog::fill(QWidget *view)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    rebuild();
}

void LoadingDialog::loaded(std::exception_ptr failure)
{
    m_loading = false;
    if (failure) {
        m_loadError = humanizeError(failure);
    }
    // Drawn last, so rebuild() sees the loading flag and the error already settled.
    rebuild();
}

} // namespace driver_dialogs
