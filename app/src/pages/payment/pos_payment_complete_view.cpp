/*
 * Lays out the white card that confirms a finished payment, with its figures, two buttons and an
 * optional countdown bar. The constructor builds everything from the model in one go and keeps no
 * copy of it. No timer is started here: the seconds and the progress come in as plain values, and
 * the button text and the bar show the moment they were given for.
 */
#include "pages/payment/pos_payment_complete_view.h"

#include "pages/payment/payment_view_parts.h"

#include "shared/components/design/pos_button.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

using payment_view_parts::named;

// Without secondsLeft the label stands alone. A label "New order" with 5 seconds left reads "New
// order · 5 s", and 0 is still shown, because the test is for a missing value and not for zero.
QString PosPaymentCompleteView::primaryText(const PosPaymentCompleteModel &model)
{
    if (!model.secondsLeft) {
        return model.primaryLabel;
    }
    return QStringLiteral("%1 \u00b7 %2 s").arg(model.primaryLabel).arg(*model.secondsLeft);
}

// Either callback may be empty. Without onPrintAgain its button is disabled; without onPrimary the
// main button stays enabled but a tap does nothing.
PosPaymentCompleteView::PosPaymentCompleteView(PosPaymentCompleteModel model,
    std::function<void()> onPrimary, std::function<void()> onPrintAgain, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentCompleteView"));
    setFixedWidth(460);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(32, 28, 32, 24);
    box->setSpacing(12);

    auto *tick = new QLabel(QString(PosIcons::glyph(PosIcon::check)), this);
    tick->setFont(PosIcons::font(40));
    tick->setAlignment(Qt::AlignCenter);
    tick->setFixedSize(72, 72);
    // The radius of 36 is half the fixed side of 72, which makes the background a circle; change
    // them together.
    tick->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:36px;")
                            .arg(PosColors::primary.name(), PosColors::primarySoft.name()));
    box->addWidget(tick, 0, Qt::AlignHCenter);
    auto *title = named(posStyledLabel(model.title, PosText::heading(), this),
        QStringLiteral("paymentCompleteTitle"));
    title->setAlignment(Qt::AlignCenter);
    box->addWidget(title);
    if (model.subtitle) {
        auto *subtitle = named(
            posStyledLabel(*model.subtitle, PosText::body().withColor(PosColors::muted), this),
            QStringLiteral("paymentCompleteSubtitle"));
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setWordWrap(true);
        box->addWidget(subtitle);
    }

    auto *figures = new QWidget(this);
    figures->setObjectName(QStringLiteral("paymentCompleteFigures"));
    figures->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the labels inside don't inherit the background and
    // the rounded corners.
    figures->setStyleSheet(QStringLiteral("#paymentCompleteFigures{background:%1;border-radius:"
                                          "12px;}")
                               .arg(PosColors::surfaceAlt.name()));
    auto *grid = new QGridLayout(figures);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setVerticalSpacing(8);
    // Adds a caption on the left and its value on the right. The caption's object name comes from
    // the value's: "paymentSuccessTotal" gives "paymentSuccessTotalLabel".
    const auto addRow = [&](int row, const QString &caption, const QString &value,
                            const QString &name, const QColor &colour) {
        grid->addWidget(
            named(posStyledLabel(caption, PosText::body().withColor(PosColors::muted), figures),
                name + QStringLiteral("Label")),
            row, 0);
        grid->addWidget(
            named(posStyledLabel(value, PosText::title().withColor(colour), figures), name), row, 1,
            Qt::AlignRight);
    };
    addRow(0, QStringLiteral("Total"), model.totalText, QStringLiteral("paymentSuccessTotal"),
        PosColors::ink);
    addRow(1, model.paidLabel, model.paidText, QStringLiteral("paymentSuccessTendered"),
        PosColors::ink);
    // Row 2 is filled either way. The choice rests on whether the model has a change text, not on
    // the amount in it, so a text for zero change would still show as "Change due".
    if (model.changeText) {
        addRow(2, QStringLiteral("Change due"), *model.changeText,
            QStringLiteral("paymentSuccessChange"), PosColors::primary);
    } else {
        auto *full = named(posStyledLabel(QStringLiteral("Paid in full"),
                               PosText::label().withColor(PosColors::primary), figures),
            QStringLiteral("paymentSuccessPaidInFull"));
        // Spans both columns, as there is no value to set beside it.
        grid->addWidget(full, 2, 0, 1, 2);
    }
    box->addWidget(figures);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *again = new PosButton(
        QStringLiteral("Print again"), PosButtonKind::outline, PosButtonSize::lg, this);
    again->setObjectName(QStringLiteral("paymentSuccessPrintAgain"));
    again->setLeadingIcon(PosIcon::print);
    again->setEnabled(bool(onPrintAgain));
    // The lambda holds its own copy of the callback, since the parameter ends with the
    // constructor, and the button as context ends the connection with it.
    connect(again, &PosButton::clicked, again, [onPrintAgain] {
        if (onPrintAgain) {
            onPrintAgain();
        }
    });
    auto *primary
        = new PosButton(primaryText(model), PosButtonKind::primary, PosButtonSize::lg, this);
    primary->setObjectName(QStringLiteral("paymentSuccessNewOrder"));
    connect(primary, &PosButton::clicked, primary, [onPrimary] {
        if (onPrimary) {
            onPrimary();
        }
    });
    buttons->addWidget(again);
    buttons->addWidget(primary, 1);
    box->addLayout(buttons);
    // The same condition as in primaryText(), so the bar and the seconds on the button appear
    // together.
    if (model.secondsLeft) {
        auto *bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("paymentSuccessCountdown"));
        bar->setRange(0, 1000);
        // Progress is a fraction from 0 to 1 scaled to the bar's range: 0.25 becomes 250.
        // QProgressBar ignores a value outside its range.
        bar->setValue(static_cast<int>(model.progress * 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;}"
                                          "QProgressBar::chunk{background:%2;}")
                               .arg(PosColors::line.name(), PosColors::primary.name()));
        box->addWidget(bar);
    }
}

// Only the rounded shape is filled, so whatever lies behind the card shows at its corners.
void PosPaymentCompleteView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(frame, PosColors::white);
}
