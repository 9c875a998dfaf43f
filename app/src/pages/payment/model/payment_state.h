#pragma once

#include "config/card_reader_selection.h"
#include "pages/payment/model/item_split.h"
#include "pages/payment/model/split_arithmetic.h"
#include "server/dto/order.h"
#include "server/dto/payment.h"
#include "services/server_reader_session.h"
#include "services/unknown_outcome_store.h"
#include "shared/payment/payment_dialog.h"
#include "utils/money.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TenderDrawer;
class CacheOrderService;
class CreatePaymentIntentRequest;
struct GuestBill;
class ItemSplitStore;
class NativePaymentAttempt;
class StripeTerminalService;
class TerminalSettingsSafety;
class OrderService;
class PaymentController;
struct ItemSplitContext;
class VivaPaymentService;
class WiseposPaymentService;

// The colours the status card is drawn in; the view turns them into tones.
enum class StatusColour { grey, red, orange, blue, green, approvalGreen };

// How a short message over the screen looks: orange, red, or the plain white floating bar.
enum class SnackTone { attention, negative, plain };

// What the re-read order says about a single payment whose call failed.
enum class SingleRecovery {
    failed, // not taken, or the order could not be read
    recordedHere, // the server took this payment although the call failed
    settledElsewhere, // the order is settled, but not by this payment
};

// What follows a paid leg.
enum class SplitStep { settled, nextLeg, collectRemainder };

// The card readers that the back office drives. Empty: no reader can be used.
struct PaymentReaderServices
{
    // The reader for the next card payment (the process's reader resolver), or none.
    std::function<QCoro::Task<std::optional<CardReaderSelection>>()> resolve;
    // The Viva terminal with that id takes payments through the Viva app.
    std::function<QCoro::Task<bool>(QString readerId)> vivaAppRoute;
    std::function<std::shared_ptr<WiseposPaymentService>()> wisepos;
    std::function<std::shared_ptr<VivaPaymentService>()> viva;
    // The Viva payment app is installed on this device (its sales then take the app route).
    std::function<QCoro::Task<bool>()> vivaAppInstalled;
};

// The till's own card reader (the on-device route). Empty: the route cannot take payments.
struct PaymentTerminalServices
{
    std::function<std::shared_ptr<StripeTerminalService>()> service;
    // The names of the store's server-driven readers, offered when the till has none.
    std::function<QCoro::Task<QStringList>()> storeReaderNames;
    // The registered terminal's store; the configured currency code.
    std::function<std::optional<QString>()> storeId;
    std::function<std::optional<QString>()> currencyCode;
    // A dialog with one "OK" button; returns once it is closed.
    std::function<QCoro::Task<void>(QString title, QString text)> notice;
    std::function<void(QString)> toast;
};

// What the payment model talks to. Hooks left empty do nothing (no drawer, no manager, no
// message); the two services are required by the tenders.
struct PaymentServices
{
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<CacheOrderService> orderCache;
    QString currencySymbol = money::kDefaultSymbol;
    // The registered terminal's "enable_logging": failures are then reported with their context.
    std::function<bool()> loggingEnabled;
    // The registered terminal's "kick_cash_drawer".
    std::function<bool()> kickCashDrawer;
    // Sends the drawer pulse to the customer printer and holds the connection for its time;
    // throws when the printer cannot be reached, with the printer client's text as the message.
    std::function<QCoro::Task<void>()> pulseDrawer;
    // A pulse that has not answered in this time counts as a drawer that did not open, on the
    // screens that tell staff; longer than the pulse's own limits, which keep it from firing late.
    std::chrono::milliseconds drawerAnswerWithin = std::chrono::seconds(20);
    // A manager signed in or a manager's PIN for the reason; true when granted.
    std::function<QCoro::Task<bool>(QString reason)> requireManagerAuth;
    // A message over whatever screen is up (it outlives the payment dialog).
    std::function<void(QString text, SnackTone tone, std::chrono::milliseconds shownFor)> snackBar;
    // Holds remote settings back while the payment screen is open; none: nothing is held.
    QPointer<TerminalSettingsSafety> gate;
    // Marks the order's customer receipt as printed automatically before a tender runs.
    std::function<void(QString orderId)> markCustomerReceiptAuto;
    // Prints the bills on the customer printer; true when every one reached it. None: the
    // bills are not printed, and the item split dialog offers no print.
    std::function<QCoro::Task<bool>(Order order, QList<GuestBill> bills)> printGuestBills;
    // The saved split-by-item plans of this terminal; none: plans are neither kept nor restored.
    std::shared_ptr<ItemSplitStore> itemSplits;
    // The payment calls of this terminal whose answer was lost; none: kept in memory only.
    std::shared_ptr<UnknownOutcomeStore> outcomes;
    PaymentReaderServices readers;
    PaymentTerminalServices terminal;
    // Waits between the tries of a confirm after the money was taken.
    std::shared_ptr<Timers> timers = Timers::eventLoop();
    std::chrono::milliseconds confirmRetryDelay = std::chrono::seconds(1);
    int confirmAttempts = 3;
};

// A payment taken inside the payment dialog, as it was booked: the amount the payment booked (the
// order's total once split legs settle it) and what was handed over; the change is the
// difference (cash_tender::changeFor), as it was sent.
struct PaymentCompletion
{
    qint64 totalPence = 0;
    qint64 tenderedPence = 0;
    Order order; // the paid order
    bool viaCardReader = false;
    // Opens the cash drawer for this payment (cash on a terminal that kicks it); none: no drawer
    // for it. Handed on so that the end of the payment opens it after the customer receipt; once
    // started it runs on by itself, whatever becomes of the dialog.
    std::function<void()> openDrawer;
    // What became of that drawer's pulse, settled once it ends; none with no drawer.
    std::shared_ptr<DrawerOutcome> drawer;
};

// The dialog's side of a payment: where a completed payment and a close go.
struct PaymentCallbacks
{
    std::function<void(PaymentCompletion)> onPaymentComplete;
    std::function<void()> onClose;
};

// The widget-free model of the payment dialog for one order or cart: the tenders that record a
// payment with the server (cash, cards taken elsewhere, any other recorded tender), the legs of a
// split payment, the recovery of a call whose answer was lost, the completion and the status
// line. Every amount is whole minor units. A failed call is never trusted: the order is read again
// and the server's balance says what was taken. Changes after dispose() are dropped; the object
// may go while a call is on its way (every wait checks it is still there).
// Its code is split by concern: payment_state.cpp (amounts, status line, method words),
// payment_tenders.cpp (cash and recorded tenders, order and cart), payment_legs.cpp (split legs
// and the recovery of a lost answer), payment_completion.cpp (completion, sending a paid cart on,
// the drawer), payment_reader.cpp (the server-driven card reader), payment_on_device_card.cpp
// (the till's own reader), payment_item_split.cpp (split by item and its saved plans),
// payment_guest_bills.cpp (a bill per guest). The screen's rules over it (which tender runs,
// close, dispose, the keys) are PaymentScreenController's.
class PaymentState : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAlreadyPaidShownFor { 4000 };
    static constexpr std::chrono::milliseconds kFailureShownFor { 5000 };
    static constexpr std::chrono::milliseconds kDrawerFailureShownFor { 5000 };
    static constexpr std::chrono::milliseconds kNotNotedShownFor { 8000 };
    // The preferences refused to note a payment about to go: it stands for this program only.
    static inline const QString kNotNotedText
        = QStringLiteral("This till could not note the payment on its disk; if the program closes "
                         "before the answer, check the order before paying again.");
    static inline const QString kAlreadyPaidStatus
        = QStringLiteral("This order has already been paid. Nothing was taken.");
    static inline const QString kNothingToPayText
        = QStringLiteral("Nothing is owed on this order.");
    static inline const QString kNoReaderText
        = QStringLiteral("No card reader selected. Choose one in Settings > Peripherals.");

    PaymentState(PaymentController &controller, Order order, PaymentServices services,
        PaymentCallbacks callbacks, QObject *parent = nullptr);
    ~PaymentState() override;

    // The screen's state.
    const std::optional<PaymentMethodDto> &selectedMethod() const { return m_selectedMethod; }
    void setSelectedMethod(std::optional<PaymentMethodDto> method);
    const Order &updatedOrder() const { return m_updatedOrder; }
    // An order the dialog received outside the tenders (a cart sent unpaid).
    void setUpdatedOrder(Order order);
    // The order as the discounts sheet left it (its lines kept when the answer has none); the
    // unpaid legs are fitted to its balance.
    void takeDiscountedOrder(Order order);
    PaymentController &paymentController() const { return m_controller; }
    bool processing() const { return m_processing; }
    void setProcessing(bool processing);
    bool completed() const { return m_completed; }
    const QString &statusText() const { return m_statusText; }
    StatusColour statusColour() const { return m_statusColour; }
    bool statusBusy() const { return m_statusBusy; }
    // The reader session's flags (its route sets them).
    bool canCancel() const { return m_canCancel; }
    bool canRetry() const { return m_canRetry; }
    bool readerBusy() const { return m_readerBusy; }
    bool readerSucceeded() const { return m_readerSucceeded; }
    bool readerCancelling() const { return m_readerCancelling; }
    void setReaderFlags(bool canCancel, bool canRetry, bool readerBusy, bool readerSucceeded,
        bool readerCancelling);
    // This dialog moved a cart to "unconfirmed_unpaid" for a reader payment.
    bool movedToAwaitingPayment() const { return m_movedToAwaitingPayment; }
    void setMovedToAwaitingPayment(bool moved) { m_movedToAwaitingPayment = moved; }
    // A leg other than the last was paid on a reader.
    bool readerLegPaid() const { return m_readerLegPaid; }
    void setReaderLegPaid(bool paid) { m_readerLegPaid = paid; }
    // The method word beside each paid leg, by leg index.
    const QMap<int, QString> &paidMethods() const { return m_paidMethods; }
    // A payment call on this order was sent and its answer lost (here, in an earlier opening of
    // the dialog or before a restart) and no read of the order has settled it yet: the next
    // tender reads the order first.
    bool outcomeUnknown() const { return standingOutcome().has_value(); }
    std::optional<UnknownOutcome> standingOutcome() const;

    // Amounts.
    MinorUnits amountDue() const;
    // The current leg while splitting, else the balance.
    MinorUnits cardAmountCents() const;
    // A single payment must cover the whole balance, and a cash leg its leg (pay later excepted).
    bool isUnderPayment() const;
    // Nothing owed for an order the server calls paid, else its balance.
    static MinorUnits serverRemaining(const Order &order);

    // Tenders.
    QCoro::Task<void> cashPayment();
    QCoro::Task<void> cashPaymentCart();
    QCoro::Task<void> cardPayment();
    QCoro::Task<void> cardPaymentCart();

    // Legs.
    // Pays the current leg; true only when the server took it (answered, or found on the order
    // after a lost answer). Cash gives what was handed over: the leg is paid only when it covers
    // it, and is sent with its tendered amount and change. An attempt still standing that the
    // order now shows is recorded instead and nothing is sent: false, its drawer opened by its
    // own tender.
    QCoro::Task<bool> paySplitLeg(Order order, std::optional<MinorUnits> tendered = std::nullopt);
    // After the current leg's call failed: true when the order read again shows the leg taken
    // (its change is then told). `tendered`: what a cash leg sent as handed over, kept on the
    // keypad when the leg was not taken.
    QCoro::Task<bool> recoverSplitLeg(
        std::exception_ptr error, std::optional<MinorUnits> tendered = std::nullopt);
    // `change`: the change of the leg just paid, told to staff (and on the complete screen). A
    // cash tender starts the next leg (or the rest) with nothing keyed.
    QCoro::Task<void> advanceSplit(Order order, MinorUnits change = 0);
    // Reads the order again (not from the cache, whose copies are dropped) and keeps it.
    QCoro::Task<Order> refreshOrderFromServer();

    // Recovery, completion.
    // After the call of the payment just sent failed.
    QCoro::Task<SingleRecovery> recoverSinglePayment(std::exception_ptr error);
    QCoro::Task<void> completePayment(
        MinorUnits total, MinorUnits tendered, Order order, bool viaCardReader);
    // Sends a cart moved for the reader on to the kitchen; the given order when that fails.
    QCoro::Task<Order> confirmReaderCart(Order order);

    // Sends a part-paid cart (a reader leg taken) to the kitchen unpaid; false, with the reason
    // on the status line, when the server refused.
    QCoro::Task<bool> sendPartPaidOrder();

    // The card reader route.
    // Starts a reader session for the current leg (or the balance); a cart is first moved to
    // "unconfirmed_unpaid" when `moveToAwaiting` is set. Returns once the session has started.
    QCoro::Task<void> wiseposPayment(bool moveToAwaiting);
    QCoro::Task<void> moveOrderToAwaitingPayment();
    // Reads the order before a new sale: true when the balance is still owed as the dialog
    // knew it; otherwise what was taken is recorded (or the read's failure shown) and no sale
    // starts.
    QCoro::Task<bool> readBeforeReaderSale();
    void handleWiseposEvent(const WiseposPaymentEvent &event);
    QCoro::Task<void> onWiseposSucceeded(Order paid);
    // Moves a cart this dialog moved back to "cart", without waiting, unless a reader took money
    // or may have taken it.
    void revertOrderToCart();
    // "Cancel payment", and "Try again" or "Clear reader & retry".
    QCoro::Task<void> cancelReaderPayment();
    QCoro::Task<void> retryReaderPayment();
    // Cancels the session's events and disposes it.
    void endReaderSession();
    // The last phase the running session told; none without a session.
    std::optional<WiseposPhase> readerPhase() const;
    // A session that is starting, waiting for the card or checking a cancel.
    bool readerSessionActive() const;
    // The cancel was not confirmed: the reader may have charged the card.
    bool readerOutcomeUnknown() const
    {
        return readerPhase() == WiseposPhase::cancellationUncertain;
    }
    // Closing with the reader's outcome unknown: a manager first; then a report that is always
    // sent, and the order stays awaiting payment. True when the dialog may close.
    QCoro::Task<bool> closeWithUnknownReaderOutcome();

    // The on-device route: one attempt kept across retries; once its confirmation has started
    // a retry only checks and records the same payment.
    QCoro::Task<void> nativePayment(bool fromCart);
    QCoro::Task<QString> nativeStaffMessage(std::exception_ptr error, bool confirmationStarted);
    // "Close (manager PIN)" of the pending card payment: reported, told, then closed.
    QCoro::Task<void> closeUnrecordedCharge();
    // A payment on the till's reader is pending: the screen offers only to check it or close.
    bool nativePaymentPending() const { return bool(m_nativeAttempt); }
    const std::shared_ptr<NativePaymentAttempt> &nativeAttempt() const { return m_nativeAttempt; }

    // The drawer: kicked only when the terminal asks for it; a failed connection is shown.
    QCoro::Task<void> openCashDrawer();
    // The "Open drawer" key: a manager first.
    QCoro::Task<void> openDrawerKey();

    // Split by item.
    // The units of the order's lines; the held plan's units when the order carries no lines.
    QList<SplitUnit> splitUnits() const;
    bool canSplitByItem() const;
    // Puts the order's saved plan back with its paid legs (once the dialog has reset the
    // splits), then saves the plan whenever it or the paid legs change while the dialog is open.
    // An unreadable plan, or one whose order is settled, is forgotten; failures are only logged.
    void restoreItemSplit();
    // Writes the held plan and its paid legs, or forgets the order's plan when none is held.
    void saveItemSplit();
    // The plan the item split dialog opens with: the held one on the order's current units, else
    // a new one over the even split's legs (two guests without one). None while a payment is
    // processing, without lines, or once an even split has taken money.
    std::optional<ItemSplit> itemSplitToEdit() const;
    // The plan the item split dialog returned: one leg per guest over the balance, then saved.
    void takeItemSplit(const ItemSplit &plan);
    // "Order #1042 · Table 5", "This order".
    QString splitOrderLabel() const;
    ItemSplitContext itemSplitContext(const ItemSplit &plan) const;
    // One bill per guest of the plan, as printed.
    QList<GuestBill> guestBills(const ItemSplit &plan) const;
    // Prints the plan's bills with the order read again as a receipt (the order held here when
    // that read fails). None when every bill reached the printer, else what staff are told.
    // Failures are logged without a message on screen.
    QCoro::Task<std::optional<QString>> printGuestBills(ItemSplit plan);
    // The words for the part of a guest's amount that is not items: ("delivery", "discount").
    std::pair<QString, QString> extrasLabels() const;

    // The status line (only while shown).
    void showSplitStatus(const QString &text, StatusColour colour, bool busy = false);
    // The dialog has gone: later changes are dropped and no callback is called.
    void dispose();
    bool isShown() const { return m_shown; }

    // "card reader", "pay later", the method's name in lower case, or "" for none.
    static QString methodWord(const std::optional<PaymentMethodDto> &method);
    // The failure's text without a leading "Exception: ".
    static QString getErrorMessage(const std::exception_ptr &error);

Q_SIGNALS:
    void changed();
    // The reader session ended without taking the money (failed or cancelled).
    void readerStopped();

private:
    // What a payment call with an unknown outcome turned out to be, read before paying again.
    enum class Pending {
        none, // nothing pending, or it was not taken: pay as usual
        recorded, // it was taken: nothing more is paid now
        unresolved, // still unknown, or settled elsewhere: nothing is paid now
    };

    // One tender's route: what it pays with, where, and the name its failures are reported under.
    struct Tender
    {
        bool cash = false; // else a tender recorded with the server only
        bool cart = false;
        QString location;
    };

    // Runs a tender's body; a failure ends the dialog with a message, except cash on an order,
    // which keeps it and only logs and reports.
    QCoro::Task<void> runTender(Tender tender);
    // A payment call that failed, with the order read again after it.
    struct FailedCall
    {
        bool refused = false; // the server refused it: nothing was taken by it
        QString text; // what staff are told
        std::optional<Order> fresh; // none: the dialog has gone or the read failed
    };

    QCoro::Task<FailedCall> rereadAfterFailure(std::exception_ptr error);
    QCoro::Task<Pending> settleUnknownOutcome();
    QCoro::Task<void> recordFoundAttempt(UnknownOutcome attempt, Payment leg, Order fresh);
    bool tookCash(const Payment &leg) const;
    // The balance has not moved since a lost payment: staff are told what the order shows.
    void warnMayBeTaken(const UnknownOutcome &standing, const Order &fresh);
    // A read of the order showed the lost payment booked, or the order settled.
    void forgetOutcome();
    bool retriesStanding(const UnknownOutcome &standing, MinorUnits remaining) const;
    static std::optional<Payment> legOfAttempt(const UnknownOutcome &attempt, const Order &fresh);
    static cash_tender::Booking bookingOf(const UnknownOutcome &attempt, const Payment &leg);
    static cash_tender::Booking bookedSince(const UnknownOutcome &attempt, const Order &fresh);
    QCoro::Task<Order> legOrder();
    // The order a single payment pays from: read again unless `read` is false.
    QCoro::Task<Order> singlePaymentOrder(bool read);
    // True, with staff told why, when the order leaves nothing to pay or more than was keyed.
    bool refusedSinglePayment(const Order &order, MinorUnits keyed);
    QString unknownText() const;
    void showLost(const QString &text, MinorUnits remaining, bool refused);
    // Settles `attempt` (the payment whose call failed) from the order read again.
    QCoro::Task<SingleRecovery> settleSingle(
        Order fresh, QString text, bool refused, UnknownOutcome attempt);
    // The bodies of the tenders; their failures go to the public routes.
    QCoro::Task<void> cashOrderBody(std::function<void()> kick);
    QCoro::Task<void> cardOrderBody();
    QCoro::Task<bool> stillACart();
    // `kick` set: cash; empty: a recorded tender.
    QCoro::Task<void> cartBody(std::function<void()> kick);
    QCoro::Task<void> payCash(Order order, std::function<void()> kick);
    QCoro::Task<void> payRecorded(Order order);
    QCoro::Task<Order> payOrder(qint64 number, qint64 method, MinorUnits amount,
        std::optional<MinorUnits> tendered = std::nullopt,
        std::optional<MinorUnits> change = std::nullopt);
    // Starts the drawer kick without waiting; it holds copies of what it needs, so it runs on
    // after the dialog has gone. Its outcome settles once the pulse ends, as not opened once its
    // time is up; a terminal that kicks no drawer leaves it unsettled.
    std::function<void()> drawerKick(std::shared_ptr<DrawerOutcome> outcome) const;
    // A leg before the last whose drawer did not open says so on the note between legs.
    void tellDrawerOfLeg(std::shared_ptr<DrawerOutcome> outcome);
    void recordLeg(MinorUnits amount);
    QString moneyText(MinorUnits amount) const;
    QString remainingText(MinorUnits remaining) const;
    void snack(const QString &text, SnackTone tone, std::chrono::milliseconds shownFor) const;
    void alreadyPaid();
    void close();
    void watchItemSplit();
    void forgetItemSplit();
    // The method word of each of the first legs, none where none was recorded.
    QList<std::optional<QString>> paidMethodWords(int legs) const;
    // The failure of a tender that ends the dialog: logged, shown, reported with its context.
    void failTender(const std::exception_ptr &error, const QString &location, bool cartContext);
    qint64 methodId() const;
    bool cashSelected() const;

    PaymentController &m_controller;
    Order m_updatedOrder;
    PaymentServices m_services;
    PaymentCallbacks m_callbacks;
    std::optional<PaymentMethodDto> m_selectedMethod;
    bool m_processing = false;
    bool m_completed = false;
    // The drawer of the cash tender running now; none for any other.
    std::shared_ptr<TenderDrawer> m_tenderDrawer;
    QString m_statusText;
    StatusColour m_statusColour = StatusColour::grey;
    bool m_statusBusy = false;
    bool m_canCancel = false;
    bool m_canRetry = false;
    bool m_readerBusy = false;
    bool m_readerSucceeded = false;
    bool m_readerCancelling = false;
    bool m_movedToAwaitingPayment = false;
    bool m_readerLegPaid = false;
    QMap<int, QString> m_paidMethods;
    // The request id of the standing outcome staff were warned about: the next Confirm pays.
    QString m_warnedRequest;
    // A call sent after that warning went unanswered too (lost, 5xx, or a 409 while the server
    // works on it): the warning then covers only a retry of the standing attempt.
    bool m_warningOutrun = false;
    // The payment call sent last, as it was noted before it went.
    UnknownOutcome m_attempt;
    // The preferences refused to note it: a lost answer says so again.
    bool m_attemptNotNoted = false;
    std::shared_ptr<ServerReaderSession> m_readerSession;
    BroadcastStream<const WiseposPaymentEvent &>::Subscription m_readerSubscription;
    std::optional<WiseposPhase> m_readerPhase;
    // Closed by a manager while the reader's outcome was unknown: the cart is never reverted.
    bool m_readerOutcomeLeftOpen = false;
    std::shared_ptr<NativePaymentAttempt> m_nativeAttempt;
    std::shared_ptr<CreatePaymentIntentRequest> m_intentRequest;
    std::shared_ptr<StripeTerminalService> m_terminalService;
    qint64 m_attemptMethodId = 0;
    bool m_attemptIsSplit = false;
    bool m_attemptIsFinalLeg = true;
    bool m_shown = true;
    // What the last save saw, so that only a change of plan or paid legs saves.
    bool m_watching = false;
    std::optional<ItemSplit> m_watchedPlan;
    int m_watchedIndex = 0;
};
