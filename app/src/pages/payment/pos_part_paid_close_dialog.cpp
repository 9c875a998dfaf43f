/*
 * Asks what to do about the unpaid rest of an order and turns the way the dialog closes into one
 * of three answers. Each button closes the route with a bool in a QVariant, and show() waits for
 * that value and unwraps it. Callers have to keep "no answer" apart from false, which stands for a
 * button.
 */
#include "pages/payment/pos_part_paid_close_dialog.h"

#include "shared/components/pos_dialog.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QLabel>

namespace pos_part_paid_close_dialog {

QString message(const QString &paidText, const QString &owedText)
{
    return paidText + QStringLiteral(" has been taken on the card reader and ") + owedText
        + QStringLiteral(" is still owed. Take the rest now, or send the order to the kitchen "
                         "and take the rest from Track.");
}

QCoro::Task<std::optional<bool>> show(QWidget *context, QString paidText, QString owedText)
{
    // Refers to the two texts in the coroutine's frame, which lives on while show() waits.
    std::function<QWidget *(PosDialogRoute *)> build
        = [&paidText, &owedText](PosDialogRoute *route) {
              const QPointer<PosDialogRoute> r(route);
              auto *body = posStyledLabel(message(paidText, owedText),
                  PosText::label()
                      .withWeight(QFont::Normal)
                      .withColor(PosColors::muted)
                      .withLineHeight(1.5),
                  nullptr);
              body->setObjectName(QStringLiteral("partPaidMessage"));
              body->setWordWrap(true);
              auto *send = new PosDialogButton(false, QStringLiteral("Send unpaid"), [r] {
                  if (r) {
                      r->close(QVariant(true));
                  }
              });
              send->setObjectName(QStringLiteral("partPaidSend"));
              auto *rest = new PosDialogButton(true, QStringLiteral("Take the rest"), [r] {
                  if (r) {
                      r->close(QVariant(false));
                  }
              });
              rest->setObjectName(QStringLiteral("partPaidTakeRest"));
              PosDialogShellInputs in;
              in.title = QStringLiteral("Part of this order is paid");
              in.body = body;
              in.actions = { send, rest };
              in.width = 460;
              auto *shell = new PosDialogShell(in);
              shell->setObjectName(QStringLiteral("partPaidCloseDialog"));
              return shell;
          };
    const std::optional<QVariant> answer = co_await pos_dialog::show(context, build, true);
    // Tests whether there is an answer, not what it is: a QVariant holding false passes, so "Take
    // the rest" reaches the last line.
    if (!answer) {
        co_return std::nullopt;
    }
    co_return answer->toBool();
}

} // namespace pos_part_paid_close_dialog
