/*
 * Shows the payment step and the thank-you as full screens in one colour, with a centred column of
 * white words and icons. Each view sets up its outer layout once with prepareScreen, then rebuilds
 * everything inside it on each setPayload through freshColumn. No label is kept between payloads,
 * so a step has nothing to clear from the step before it. prepareScreen has to run before the
 * first setPayload, because freshColumn adds to the layout it creates.
 */
#include "peripheral/customer_display/customer_payment_view.h"

#include "peripheral/customer_display/customer_display_look.h"
#include "peripheral/customer_display_payload.h"
#include "shared/components/design/pos_spinner.h"

#include <QVBoxLayout>

using namespace customer_look;

namespace {

QRgb toneOf(PaymentSubstate step)
{
    switch (step) {
    case PaymentSubstate::awaitingTap:
        return kTeal;
    case PaymentSubstate::processing:
        return kBlue;
    case PaymentSubstate::approved:
        return kGreen;
    case PaymentSubstate::declined:
        return kRed;
    }
    // A value outside the named steps gets the same tone as awaitingTap.
    return kTeal;
}

// Replaces the centred column of `screen` with a new one; the screen keeps its own layout.
QVBoxLayout *freshColumn(QWidget *screen, QWidget *&content)
{
    // Deleting the old content takes its labels and column with it and removes it from the
    // screen's layout. `content` is a reference to the view's member, null on the first call, so
    // the new widget is remembered for the next one.
    delete content;
    content = new QWidget(screen);
    content->setObjectName(QStringLiteral("customerScreenContent"));
    screen->layout()->addWidget(content);
    auto *column = new QVBoxLayout(content);
    // Aligns the column as a whole, so the items stay together in the middle instead of spreading
    // over the screen's height.
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);
    return column;
}

QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignCenter);
    // Lets long words, such as a payment error message, break into lines instead of widening the
    // screen's minimum size.
    label->setWordWrap(true);
    return label;
}

void prepareScreen(QWidget *screen, const char *name)
{
    screen->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(40, 40, 40, 40);
}

} // namespace

CustomerPaymentView::CustomerPaymentView(const CustomerDisplayPayload &payload, QWidget *parent)
    : QWidget(parent)
{
    prepareScreen(this, "payment");
    setPayload(payload);
}

void CustomerPaymentView::setPayload(const CustomerDisplayPayload &payload)
{
    // A payload without a payment step is shown as waiting for a card.
    const PaymentSubstate step = payload.payment.value_or(PaymentSubstate::awaitingTap);
    paintBackground(this, QColor::fromRgba(toneOf(step)));
    QVBoxLayout *column = freshColumn(this, m_content);
    // Appends one centred white line to the column, so the order of the calls below is the order
    // on the screen from top to bottom.
    const auto text = [&](const QString &words, int size, QFont::Weight weight, const char *name) {
        column->addWidget(centred(label(words, typeface(size, weight), Qt::white, name)));
    };
    text(QStringLiteral("Amount to pay"), 32, QFont::Medium, "customerPaymentHeading");
    // The total stands in only when the amount due is absent; an amount due of 0 that is present
    // is shown as 0.
    text(amountText(payload.currencySymbol, payload.amountDue.value_or(payload.total)), 96,
        QFont::Bold, "customerPaymentAmount");
    column->addSpacing(24);
    // The heading and the amount are common to the steps; from here each step adds its own icon or
    // spinner and words.
    switch (step) {
    case PaymentSubstate::awaitingTap:
        column->addWidget(iconLabel(PosIcon::contactless, 96, Qt::white, "customerPaymentIcon"));
        text(QStringLiteral("Tap, insert, or swipe your card"), 34, QFont::DemiBold,
            "customerPaymentStep");
        break;
    case PaymentSubstate::processing: {
        auto *spinner = new PosSpinner(72, nullptr, Qt::white);
        spinner->setObjectName(QStringLiteral("customerPaymentSpinner"));
        // Centred on its own so that it keeps its size instead of being stretched to the column's
        // width. The layout also makes the content widget its parent, so it goes with the content
        // on the next payload.
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        text(
            QStringLiteral("Processing payment\u2026"), 34, QFont::DemiBold, "customerPaymentStep");
        text(QStringLiteral("Please do not remove your card"), 24, QFont::Normal,
            "customerPaymentHint");
        break;
    }
    case PaymentSubstate::approved:
        column->addWidget(iconLabel(PosIcon::check, 96, Qt::white, "customerPaymentIcon"));
        text(QStringLiteral("Payment approved"), 34, QFont::DemiBold, "customerPaymentStep");
        break;
    case PaymentSubstate::declined:
        column->addWidget(iconLabel(PosIcon::errorCircle, 96, Qt::white, "customerPaymentIcon"));
        text(QStringLiteral("Payment declined"), 34, QFont::DemiBold, "customerPaymentStep");
        // An absent and an empty message are treated alike, which avoids a blank line. The hint to
        // see the cashier follows in both cases.
        if (payload.errorMessage && !payload.errorMessage->isEmpty()) {
            text(*payload.errorMessage, 24, QFont::Normal, "customerPaymentError");
        }
        text(QStringLiteral("Please see the cashier"), 24, QFont::Normal, "customerPaymentHint");
        break;
    }
}

CustomerThanksView::CustomerThanksView(const CustomerDisplayPayload &payload, QWidget *parent)
    : QWidget(parent)
{
    prepareScreen(this, "thanks");
    // Painted once, since this colour does not depend on the payload; the payment view repaints
    // for each step.
    paintBackground(this, QColor::fromRgba(kGreen));
    setPayload(payload);
}

void CustomerThanksView::setPayload(const CustomerDisplayPayload &payload)
{
    QVBoxLayout *column = freshColumn(this, m_content);
    column->addWidget(iconLabel(PosIcon::checkCircle, 140, Qt::white, "customerThanksIcon"));
    column->addWidget(centred(label(QStringLiteral("Thank you!"), typeface(64, QFont::Bold),
        Qt::white, "customerThanksHeading")));
    // Without an order number the line is left out and the rest moves together; number 42 reads
    // "Order #42".
    if (payload.completedOrderNumber) {
        column->addWidget(centred(
            label(QStringLiteral("Order #") + QString::number(*payload.completedOrderNumber),
                typeface(40, QFont::DemiBold), Qt::white, "customerThanksOrder")));
    }
    column->addWidget(centred(label(QStringLiteral("Your receipt is being prepared"), typeface(26),
        Qt::white, "customerThanksReceipt")));
}
