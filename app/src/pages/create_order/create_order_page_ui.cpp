// The order-taking screen as its state's UI port: toasts, the dialogs that need an answer from
// staff, and the payment screens, shown over the page.
#include "pages/create_order/create_order_page.h"

#include "config/app_config.h"
#include "pages/create_order/repeat_order_dialogs.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/manager_guard.h"
#include "shared/components/screen_shell.h"
#include "shared/guards/shift_guard.h"
#include "shared/guards/shift_screen_guard.h"
#include "utils/money.h"

#include <QPointer>

void CreateOrderPage::toast(const MenuNotice &notice)
{
    // Starting from info means a tone that sets nothing below still gives a toast.
    PosToastKind kind = PosToastKind::info;
    switch (notice.tone) {
    case MenuNotice::Tone::success:
        kind = PosToastKind::success;
        break;
    // Both tones share one toast kind, so staff see a warning styled as an error.
    case MenuNotice::Tone::warning:
    case MenuNotice::Tone::error:
        kind = PosToastKind::error;
        break;
    case MenuNotice::Tone::information:
        break;
    }
    PosToast::show(this, notice.text, kind);
}

// Not a coroutine itself: it hands on the dialog's own task, so the caller awaits that directly.
// The question is moved because the task takes it over, and the page serves as the dialog's
// parent.
QCoro::Task<bool> CreateOrderPage::confirm(ScreenQuestion question)
{
    return screen_shell::confirm(this, std::move(question));
}

QCoro::Task<bool> CreateOrderPage::confirmDiscardBasket()
{
    return repeat_order_dialogs::confirmDiscardCurrentBasket(this);
}

QCoro::Task<void> CreateOrderPage::showRepeatReport(RepeatOrderReport report)
{
    return repeat_order_dialogs::showReport(this, std::move(report));
}

// The page goes in as a QPointer, which turns null if the page is destroyed while the check is
// still waiting for an answer. The user is read from the configuration at each call, so a change
// of user counts from the next check on.
QCoro::Task<bool> CreateOrderPage::requireManagerAuth(QString reason)
{
    return manager_guard::requireManagerAuth(
        QPointer<QWidget>(this), m_config->user(), m_auth, std::move(reason));
}

QCoro::Task<bool> CreateOrderPage::requireOpenShift(QString action)
{
    // A trading action with no open shift offers the float dialog.
    return shift_guard::requireOpenShift(
        shift_guard::guardOf(m_state->services().panel.shiftScreen), this, std::move(action));
}

// The opener is optional: with none set the result is null, so a caller must test it before use.
// Otherwise the page is passed in and the opener supplies the dialog.
std::shared_ptr<PaymentDialog> CreateOrderPage::paymentDialog()
{
    return m_screens.paymentDialog ? m_screens.paymentDialog(this) : nullptr;
}

// Works like paymentDialog(): null when no opener was given.
std::shared_ptr<DiscountsSheetOpener> CreateOrderPage::discountsSheet()
{
    return m_discountsSheet ? m_discountsSheet(this) : nullptr;
}
