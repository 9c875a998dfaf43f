#include "pages/payment/payment_success_dialog.h"

#include "pages/create_order/order_panel/model/pos_order_mapper.h"
#include "shared/components/pos_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>

namespace payment_success {
namespace {

QLabel *figure(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

QCoro::Task<void> show(QWidget *context, PaymentSuccessData data, QString currencySymbol,
    std::function<void()> onClose)
{
    const auto money = [&currencySymbol](qint64 pence) {
        return PosOrderMapper::money(currencySymbol, static_cast<double>(pence) / 100.0);
    };
    const qint64 change = std::max<qint64>(0, data.tenderedPence - data.totalPence);
    const std::function<QWidget *(PosDialogRoute *)> build = [&](PosDialogRoute *route) {
        const QPointer<PosDialogRoute> r(route);
        auto *body = new QWidget;
        auto *grid = new QGridLayout(body);
        grid->setContentsMargins(0, 0, 0, 0);
        const QList<std::pair<QString, QLabel *>> rows {
            { QStringLiteral("Total"),
                figure(body, QStringLiteral("paymentSuccessTotal"), money(data.totalPence)) },
            { QStringLiteral("Tendered"),
                figure(body, QStringLiteral("paymentSuccessTendered"), money(data.tenderedPence)) },
            { QStringLiteral("Change"),
                figure(body, QStringLiteral("paymentSuccessChange"), money(change)) },
        };
        int row = 0;
        for (const auto &[caption, value] : rows) {
            grid->addWidget(new QLabel(caption, body), row, 0);
            grid->addWidget(value, row, 1, Qt::AlignRight);
            ++row;
        }
        QList<QWidget *> actions;
        if (data.showNewOrder) {
            auto *newOrder = new PosDialogButton(true, QStringLiteral("New order"), [r] {
                if (r) {
                    r->close(QVariant(true));
                }
            });
            newOrder->setObjectName(QStringLiteral("paymentSuccessNewOrder"));
            actions << newOrder;
        }
        PosDialogShellInputs in;
        in.title = QStringLiteral("Payment complete");
        in.subtitle = data.order.orderId >= 1
            ? QStringLiteral("Order #") + QString::number(data.order.orderId)
            : QString();
        in.body = body;
        in.actions = actions;
        in.width = 420;
        if (!data.showNewOrder) {
            in.onClose = [r] {
                if (r) {
                    r->close(QVariant(true));
                }
            };
        }
        auto *shell = new PosDialogShell(in);
        shell->setObjectName(QStringLiteral("paymentSuccessDialog"));
        return shell;
    };
    const QPointer<QWidget> guard(context);
    auto shown = pos_dialog::show(context, build, false);
    const std::optional<QVariant> closed = co_await std::move(shown);
    if (closed && guard && onClose) {
        onClose();
    }
}

} // namespace payment_success
