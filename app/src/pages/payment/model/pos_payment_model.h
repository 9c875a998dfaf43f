#pragma once

#include "config/card_reader_selection.h"
#include "pages/payment/model/payment_state.h"
#include "shared/payment/payment_dialog.h"
#include "shared/pos_status_tone.h"

#include <QList>
#include <QString>

#include <optional>

// What the payment view draws, built from the payment dialog's state; widget-free so that every
// text can be checked without a screen. Money texts are the currency symbol and two decimals.

// The kind of a tender card's icon; the view maps it to a glyph.
enum class PosPaymentIcon { cash, card, payLater, wallet };

struct PosPaymentMethod
{
    QString id;
    QString label;
    PosPaymentIcon icon = PosPaymentIcon::wallet;
    std::optional<QString> subtitle;
    PosStatusTone tone = PosStatusTone::neutral;
};

struct PosQuickAmount
{
    QString label;
};

struct PosPaymentStatus
{
    QString message;
    PosStatusTone tone = PosStatusTone::neutral;
    bool busy = false;
    std::optional<QString> title;
};

enum class PosSplitLegState { paid, current, next };

struct PosSplitLeg
{
    QString amountText;
    PosSplitLegState state = PosSplitLegState::next;
    std::optional<QString> methodWord;
    std::optional<int> guestIndex;

    // "Paid · cash", "Paying now · card", "Next".
    QString stateText() const;
};

// What the guest paying now pays for: their own items, then the shared part and the extras.
struct PosGuestBreakdown
{
    int guestIndex = 0;
    QList<std::pair<QString, QString>> lines; // label, money
    QList<std::pair<QString, QString>> extras;
    QString totalText;
};

struct PosSplitPanelModel
{
    int count = 1;
    QList<PosSplitLeg> legs;
    bool canDecrease = false;
    bool canIncrease = true;
    bool canSplitByItem = false;
    bool byItem = false;
    bool modeSwitchEnabled = true;
    std::optional<PosGuestBreakdown> breakdown;
};

struct PosPaymentModel
{
    QString dueText; // the balance, the header's figure
    std::optional<qint64> orderId; // none below 1
    int currentLeg = 0;
    int splitCount = 1;
    std::optional<QString> legAmountText;
    std::optional<int> guestIndex;
    QList<PosPaymentMethod> methods;
    QString selectedMethodId;
    QString amountLabel;
    QString amountText; // the keyed amount
    std::optional<QString> balanceNote;
    std::optional<QString> changeText;
    std::optional<QString> shortText;
    QList<PosQuickAmount> quickAmounts;
    QString exactText;
    MinorUnits exactMinor = 0;
    bool payLater = false;
    bool splitActive = false;
    PosSplitPanelModel split;
    std::optional<PosPaymentStatus> status;
    bool canCancel = false;
    bool canRetry = false;
    bool readerBusy = false;
    std::optional<QString> discountLabel;
    std::optional<QString> discountText;
    QString primaryLabel;
    std::optional<QString> primaryAmount;
    bool canConfirm = false;
    bool processing = false;
    bool canClose = true;
};

namespace payment_view_model {

// The reader subtitle of the "Stripe" card and its tone.
struct ReaderSubtitle
{
    QString text = QStringLiteral("Not set");
    PosStatusTone tone = PosStatusTone::neutral;
};

// The card reader card's subtitle for the terminal's reader choice; a Viva choice counts only
// while the store's Viva terminals are in use.
ReaderSubtitle readerSubtitleFor(const std::optional<CardReaderSelection> &choice, bool vivaActive);

// Cash first, then the card reader, then the others in the server's order, pay later last.
QList<PaymentMethodDto> sortedMethods(const QList<PaymentMethodDto> &methods);
PosPaymentIcon methodIcon(const PaymentMethodDto &method);
bool isCardMethod(const PaymentMethodDto &method);
bool isPayLater(const std::optional<PaymentMethodDto> &method);
PosStatusTone toneFor(StatusColour colour);
// 10 gives "10", 12.5 "12.5", 33.33 "33.3".
QString percent(double value);

// The whole picture of the dialog's state.
PosPaymentModel buildPosPayment(const PaymentState &state, const PaymentInfoData &info,
    const QString &currencySymbol, const ReaderSubtitle &reader = {});

} // namespace payment_view_model
