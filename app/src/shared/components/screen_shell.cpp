/*
 * Shows toasts and yes-or-no questions on behalf of screens. Both toast functions translate the
 * notice's tone with kindOf and differ in whether the notice's own duration is passed on.
 * confirm() opens a dialog with two buttons, suspends until it closes and reduces the outcome to a
 * bool.
 */
#include "shared/components/screen_shell.h"

#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"

#include <QLabel>
#include <QPointer>

namespace screen_shell {
namespace {
constexpr qreal kQuestionWidth = 420;
constexpr qreal kQuestionHeight = 260;

// Information leaves the switch and shares the final return with values outside the enum, so an
// unknown tone still shows as a plain notice.
PosToastKind kindOf(ScreenNotice::Tone tone)
{
    switch (tone) {
    case ScreenNotice::Tone::success:
        return PosToastKind::success;
    case ScreenNotice::Tone::warning:
        return PosToastKind::warning;
    case ScreenNotice::Tone::error:
        return PosToastKind::error;
    case ScreenNotice::Tone::information:
        break;
    }
    return PosToastKind::info;
}
} // namespace

void toast(const QWidget *context, const ScreenNotice &notice)
{
    PosToast::showFor(context, notice.text, kindOf(notice.tone), notice.duration);
}

void toastForItsTone(const QWidget *context, const ScreenNotice &notice)
{
    PosToast::show(context, notice.text, kindOf(notice.tone));
}

QCoro::Task<bool> confirm(QWidget *context, ScreenQuestion question)
{
    const std::function<QWidget *(PosDialogRoute *)> build = [question](PosDialogRoute *route) {
        // Both buttons check this guarded pointer, so a press that arrives after the route was
        // destroyed does nothing.
        const QPointer<PosDialogRoute> r(route);
        auto *body = new QLabel(question.body);
        body->setObjectName(QStringLiteral("screenQuestionBody"));
        body->setWordWrap(true);
        // Plain text keeps markup in the question literal: "<b>" is shown as typed.
        body->setTextFormat(Qt::PlainText);
        body->setAlignment(Qt::AlignCenter);
        auto *cancel = new PosDialogButton(false, question.cancelLabel, [r] {
            if (r) {
                r->close(QVariant(false));
            }
        });
        cancel->setObjectName(QStringLiteral("screenQuestionCancel"));
        auto *accept = new PosDialogButton(true, question.confirmLabel, [r] {
            if (r) {
                r->close(QVariant(true));
            }
        });
        accept->setObjectName(QStringLiteral("screenQuestionConfirm"));
        auto *dialog = new PosDialog(
            question.title, body, kQuestionWidth, kQuestionHeight, { cancel, accept });
        dialog->setObjectName(QStringLiteral("screenQuestion"));
        return dialog;
    };
    auto shown = pos_dialog::show(context, build, true);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // Closing the dialog without a button gives no value and counts as a refusal.
    co_return answer && answer->toBool();
}
} // namespace screen_shell
