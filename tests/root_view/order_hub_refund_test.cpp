// Refunds from the order hub inside the running program: the manager PIN through the real
// dialog, the fresh read, the refund request, the receipt and the hub's messages, with the refund
// picker, the Viva card refund and the refund receipt scripted.
#include "order_hub_fixture.h"

#include "log_capture.h"
#include "row_name.h"

#include "server/dto/user.h"
#include "shared/components/design/pos_sheet.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/hub_refund_pieces.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/components/order_panel/pos_order_panel_view.h"

namespace {

using namespace hub_root_test;
using hub_documents::hubOrderDocument;
using hub_documents::HubPayment;

// The 7 in both paths is the id that paidOrder gives its order. The scripted answers and the
// request counts go by these paths, so the id and the paths have to change together.
const QString kOrder = QStringLiteral("/api/v3/orders/7");
const QString kPayments = QStringLiteral("/api/v3/orders/7/payments");
const QString kPinCheck = QStringLiteral("/api/v3/users/sign_in_with_pin");
// Answers a PIN check with a manager. openWith installs it for the refund's PIN, and the panel
// test also queues it for the sign-in itself.
const QByteArray kManagerUser = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";
// The text spells out order 812, Cash and €5.00, so it fits only a plain refund of 500 minor units
// on the order paidOrder builds.
const char *const kRefundUnknown = "Refund status unknown for order #812 \u2014 a Cash refund of "
                                   "\u20ac5.00 may have been recorded. Check the order before "
                                   "trying again.";
// The manager PIN typed for the refund; the sign-in used "1234".
const QString kRefundPin = QStringLiteral("4826");

// The refund pieces as the test sets them; each records what it was handed.
class ScriptedRefunds : public HubRefundPieces
{
public:
    // Left empty, it stands for a picker closed without a choice; the PickerCancelled row works
    // that way.
    std::optional<HubRefundChoice> choice;
    QList<Order> pickedFor;
    std::exception_ptr startFailure;
    QStringList startPins;
    QList<MinorUnits> startTotals;
    // What showVivaRefund hands back; a test sets it before it starts the refund.
    HubVivaRefundEnd end;
    QStringList vivaAmounts;
    QList<MinorUnits> receipts;
    bool receiptFails = false;

    // The Order is taken by value, so the copy kept in pickedFor stays as it was at the pick,
    // whatever the hub reads or changes later. The coroutine never waits, so the answer is there
    // at once and no dialog has to be driven.
    QCoro::Task<std::optional<HubRefundChoice>> pick(QPointer<QWidget>, Order order) override
    {
        pickedFor.append(order);
        co_return choice;
    }
    // Keeps the PIN and the total so that a test can compare them with what was typed and picked.
    // The session and terminal it returns are fixed, because showVivaRefund ignores them.
    QCoro::Task<VivaRefundStart> startVivaRefund(
        QString, std::optional<QString>, qint64, QString managerPin, MinorUnits total) override
    {
        startPins.append(managerPin);
        startTotals.append(total);
        if (startFailure) {
            std::rethrow_exception(startFailure);
        }
        co_return VivaRefundStart { QStringLiteral("session-1"), QStringLiteral("term-1"), {} };
    }
    // Plays the whole terminal dialog in one step: the amount is kept as the text the customer
    // would read, and the scripted end is returned without waiting.
    QCoro::Task<HubVivaRefundEnd> showVivaRefund(
        QPointer<QWidget>, QString amountText, VivaRefundStart) override
    {
        vivaAmounts.append(amountText);
        co_return end;
    }
    QCoro::Task<void> printRefundReceipt(Order, HubRefundChoice c) override
    {
        // Recorded before the failure below, so a receipt that fails to print still counts as
        // asked for. The ReceiptFailureIsOnlyLogged row relies on this when it expects one
        // receipt.
        receipts.append(c.total);
        if (receiptFails) {
            throw std::runtime_error("printer on fire");
        }
        co_return;
    }
};

// The total is in minor units, so 500 is €5.00. The method comes back as payment_method_id in the
// posted body, and the Stripe and Viva flags keep their defaults unless a test sets them.
HubRefundChoice refundChoice(MinorUnits total, qint64 method = 1)
{
    HubRefundChoice c;
    c.total = total;
    c.paymentMethodId = method;
    return c;
}

// The argument changes the payment status alone: the single leg of 12.5 stays even for "unpaid" or
// "refunded", so those rows differ from a refundable order by status and nothing else. The amounts
// here are in major units, which makes 1250 minor units the most that can be refunded.
HubOrder paidOrder(const char *payment = "paid")
{
    HubOrder o = hubTakeAway("7", 812);
    o.payment = payment;
    o.total = 12.5;
    o.payments = { HubPayment { .id = "1", .amount = 12.5 } };
    return o;
}

class OrderHubRefunds : public OrderHubInRoot
{
protected:
    // The base set-up runs first, then the scripted refunds take the place of the hub's own. This
    // happens before openWith opens the hub. The pointer is shared, so a test can still change the
    // choice after that and read the records at the end.
    void SetUp() override
    {
        OrderHubInRoot::SetUp();
        app_main::overrideOrderHub({ timers, dialogs, nullptr, refunds, nullptr, std::nullopt });
    }

    // The hub on the order-taking sign-in, with one paid order listed and read fresh.
    void openWith(const HubOrder &order)
    {
        // The list and the single order are scripted separately because the hub reads them
        // separately: the row comes from the page, while the refund works on the fresh read of the
        // order.
        serveFirstPage(hubPage({ order }));
        server.on("GET", kOrder, FakeResponse::json(hubOrderDocument(order)));
        // The answer to the refund is the order again, now partially refunded. It is a standing
        // answer, so a test that queues one of its own, such as a cut-off, gets that first and
        // this one for later posts.
        HubOrder after = order;
        after.payment = "partially_refunded";
        server.on("POST", kPayments, FakeResponse::json(hubOrderDocument(after)));
        openHub();
        // A failed ASSERT leaves only this helper, not the calling test, so after a failure here
        // the manager answer below is not installed and the test goes on to fail at a later step.
        ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
        // Installed only once the hub is open, because the sign-in posts to the same path. Set
        // earlier, it would also answer the sign-in and make the signed-in staff member a manager.
        server.on("POST", kPinCheck, FakeResponse::json(kManagerUser));
    }

    // Hides the base fixture's function to give the PIN a default. The tests look for this same
    // PIN in request bodies, console lines and reports.
    void typeManagerPin(const QString &pin = kRefundPin) { OrderHubInRoot::typeManagerPin(pin); }

    // Starts the refund of the listed order as the panel's Refund does.
    void refund()
    {
        // The list must hold an order, since first() needs one. A QCoro task starts running at the
        // call and connect does not wait for its end, so this returns at the refund's first wait
        // and the test can then work the PIN dialog.
        QCoro::connect(hubState().refundAction(hubState().orders().first()), hub(), [] {});
    }

    // Empty both without a toast host and without a current toast, so it can be polled from the
    // moment the refund starts.
    QString toastText() const
    {
        const PosToastHost *host = PosToastHost::of(hub());
        return host && host->current() ? host->current()->message() : QString();
    }
    // Without a toast this is nullopt, which makes a comparison with a kind fail instead of
    // reading through a null pointer.
    std::optional<PosToastKind> toastKind() const
    {
        const PosToastHost *host = PosToastHost::of(hub());
        return host && host->current() ? std::optional(host->current()->kind()) : std::nullopt;
    }
    // An empty result means either no toast or a toast without a time of its own. Callers wait for
    // the toast's text first, which leaves only the second meaning.
    std::optional<std::chrono::milliseconds> toastTime() const
    {
        const PosToastHost *host = PosToastHost::of(hub());
        return host && host->current() ? host->current()->shownFor() : std::nullopt;
    }

    std::shared_ptr<ScriptedRefunds> refunds = std::make_shared<ScriptedRefunds>();
};

// A cash refund started from the panel's "Refund…": the PIN asked although a manager is signed
// in, the order read afresh past the cache, the refund sent exactly, its receipt asked for, the
// order read again and the list reloaded from its first page.
TEST_F(OrderHubRefunds, ACashRefundFromThePanelAsksThePinReadsFreshAndRecordsIt)
{
    // Queued before the hub opens, so the sign-in takes it and a manager is at the till. The
    // refund's own PIN check is answered later by the standing answer from openWith.
    server.enqueue("POST", kPinCheck, FakeResponse::json(kManagerUser));
    openWith(paidOrder());
    ASSERT_TRUE(config->user() && config->user()->isManager)
        << "a manager is signed in: "
        << (config->user() ? config->user()->name.value_or(QString()).toStdString() : "none");
    refunds->choice = refundChoice(500);

    openPanel(QStringLiteral("7"));
    // Counted after the panel is open, so a read made by opening it cannot pass for the refund's
    // fresh read.
    const int freshReads = server.requestsTo("GET", kOrder).size();
    const int pagesBefore = pageRequests();
    pressPanelRefund();

    typeManagerPin();
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("POST", kPayments).isEmpty(); }, 5s));
    const auto pins = server.requestsTo("POST", kPinCheck);
    // At least two checks: the sign-in's and the refund's. The refund's is the last one, and its
    // body carries the PIN typed just now rather than that of the sign-in.
    ASSERT_GE(pins.size(), 2);
    EXPECT_EQ(pins.last().body, QByteArray(R"({"pin":"4826"})"));
    EXPECT_GT(server.requestsTo("GET", kOrder).size(), freshReads)
        << "read from the server although the cache holds it";
    // The refund is posted as a payment with a negative amount in major units: the picked 500
    // becomes -5.0. The body is compared as text, so field order and number format count too.
    EXPECT_EQ(server.requestsTo("POST", kPayments).first().body.toStdString(),
        R"({"order_payment":{"amount":-5.0,"payment_method_id":1,"user_pin":"4826"}})");
    // The toast marks the end of the refund's own work, so the receipt and the picker's order can
    // be checked directly after it.
    ASSERT_TRUE(waitUntil([&] { return toastText() == u"Refund of \u20ac5.00 recorded"; }, 5s))
        << toastText().toStdString();
    EXPECT_EQ(toastKind(), PosToastKind::success);
    EXPECT_EQ(refunds->receipts, QList<MinorUnits>({ 500 }));
    ASSERT_EQ(refunds->pickedFor.size(), 1);
    EXPECT_EQ(refunds->pickedFor.first().orderPayments.value_or(QList<Payment>()).size(), 1)
        << "the picker is given the fresh order with its legs";
    // The reload of the list follows the toast without being part of it, so it needs a wait of its
    // own before isRefunding is checked.
    ASSERT_TRUE(waitUntil([&] { return pageRequests() > pagesBefore && settled(); }, 5s));
    EXPECT_FALSE(hubState().isRefunding());
}

// A cash refund whose answer was lost stands for the order until a read settles it: booked, the
// next refund of the order refunds nothing more; not shown on the order, staff are warned once
// and the refund after that is sent again with the same request id.
struct LostRefundCase
{
    const char *name;
    // Whether the fresh read after the loss shows the refund as a leg of -5.0 on the order.
    bool booked;
    int attemptsAfterTheLoss;
    // The refund requests in all, the lost one included.
    int posts;
    const char *text;
    qint64 againWith = 1; // the tender of the refunds after the loss
    bool sameRequest = true; // they go under the lost refund's request id
};

// googletest finds this by argument lookup in the type's own namespace and prints the row's name
// in a failure; without it the struct would be dumped as bytes.
void PrintTo(const LostRefundCase &c, std::ostream *os)
{
    *os << c.name;
}

class LostRefund : public OrderHubRefunds, public testing::WithParamInterface<LostRefundCase>
{
};

TEST_P(LostRefund, IsMadeOnce)
{
    const LostRefundCase &c = GetParam();
    openWith(paidOrder());
    refunds->choice = refundChoice(500);
    // Taken by the first refund only. Later refunds meet the standing good answer, so whether they
    // are posted is the hub's decision alone.
    server.enqueue("POST", kPayments, FakeResponse::cutOff());
    refund();
    typeManagerPin();
    ASSERT_TRUE(waitUntil([&] { return !hubState().isRefunding(); }, 5s));
    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    // No receipt for a refund whose outcome is unknown, since it would promise the customer money
    // that may not have moved.
    EXPECT_EQ(refunds->receipts.size(), 0);

    if (c.booked) {
        // The legs become 12.5 and -5.0, which is how the lost refund can be recognised on the
        // order. The next refund then posts nothing and the count stays at 1.
        HubOrder refunded = paidOrder("partially_refunded");
        refunded.payments.push_back(HubPayment { .id = "2", .amount = -5.0 });
        server.on("GET", kOrder, FakeResponse::json(hubOrderDocument(refunded)));
    }
    // The amount stays at 500 and only the tender may differ, so the anotherTender row shows that
    // the tender alone makes it a different refund.
    refunds->choice = refundChoice(500, c.againWith);
    for (int i = 0; i < c.attemptsAfterTheLoss; ++i) {
        // The list is read again after each refund: the order is refunded once it is back.
        ASSERT_TRUE(waitUntil(
            [&] {
                return hubState().orders().size() == 1 && settled() && !hubState().isRefunding();
            },
            5s));
        refund();
        typeManagerPin();
        ASSERT_TRUE(waitUntil([&] { return !hubState().isRefunding(); }, 5s));
    }

    const auto posts = server.requestsTo("POST", kPayments);
    // For notBookedIsSentAgainOnTheNextRefund: the lost request is 1, the first attempt only
    // warns, the second one sends, which makes 2. notBookedIsWarnedOnce stops after the warning
    // and stays at 1.
    EXPECT_EQ(posts.size(), c.posts);
    for (const auto &post : posts) {
        EXPECT_FALSE(post.header("Idempotency-Key").isEmpty());
        // Both sides of the address test refer to elements of the same const list, so it is true
        // only for the first request. That request always has its own key, so where a new id is
        // expected it must be left out of the rule that the keys differ.
        EXPECT_EQ(post.header("Idempotency-Key") == posts.first().header("Idempotency-Key"),
            c.sameRequest || &post == &posts.first())
            << "a request id belongs to one refund's body";
    }
    ASSERT_TRUE(waitUntil([&] { return toastText() == QString::fromUtf8(c.text); }, 5s))
        << toastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, LostRefund,
    testing::Values(LostRefundCase { "bookedBeforeTheAnswerWasLost", true, 1, 1,
                        "The refund of \u20ac5.00 whose answer was lost is on the order." },
        LostRefundCase { "notBookedIsWarnedOnce", false, 1, 1,
            "A refund of \u20ac5.00 may already have been made: check the order. The order shows "
            "Cash \u20ac12.50. Refund again to make it anyway." },
        LostRefundCase {
            "notBookedIsSentAgainOnTheNextRefund", false, 2, 2, "Refund of \u20ac5.00 recorded" },
        LostRefundCase {
            "anotherTenderIsANewRefund", false, 2, 2, "Refund of \u20ac5.00 recorded", 2, false }),
    testing_support::rowName);

// How each kind of leg ends: the text, its colour and time, whether the refund was posted and
// its receipt printed.
struct RefundOutcomeCase
{
    const char *name;
    bool stripe = false;
    bool viva = false;
    HubVivaRefundEnd vivaEnd;
    bool receiptFails = false;
    const char *text = "";
    PosToastKind kind = PosToastKind::success;
    // Empty when the toast is expected to carry no time of its own.
    std::optional<std::chrono::milliseconds> shownFor;
    // Whether the hub itself posts the refund to the order's payments. It is false for the Viva
    // rows, even the refunded one.
    bool posted = false;
    // Whether a receipt was asked for, which includes one that failed to print.
    bool printed = false;
};

void PrintTo(const RefundOutcomeCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefundOutcomes : public OrderHubRefunds, public testing::WithParamInterface<RefundOutcomeCase>
{
};

TEST_P(RefundOutcomes, EachLegEndsWithItsMessage)
{
    const RefundOutcomeCase &c = GetParam();
    openWith(paidOrder());
    HubRefundChoice choice = refundChoice(500);
    choice.isStripe = c.stripe;
    choice.isViva = c.viva;
    // Only a Stripe leg carries a charge id; the cash and Viva rows leave it empty.
    choice.chargeId = c.stripe ? std::optional(QStringLiteral("ch_1")) : std::nullopt;
    refunds->choice = choice;
    refunds->end = c.vivaEnd;
    refunds->receiptFails = c.receiptFails;
    // Starts after the hub is open, so the lines counted below come from the refund and not from
    // start-up.
    testing_support::LogCapture log;
    const int freshReads = server.requestsTo("GET", kOrder).size();

    refund();
    typeManagerPin();
    ASSERT_TRUE(waitUntil([&] { return !hubState().isRefunding(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QString::fromUtf8(c.text); }, 5s))
        << toastText().toStdString();
    EXPECT_EQ(toastKind(), c.kind);
    EXPECT_EQ(toastTime(), c.shownFor);
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), c.posted ? 1 : 0);
    EXPECT_EQ(refunds->receipts.size(), c.printed ? 1 : 0);
    // The Viva path must receive the PIN as typed, the total in minor units and the amount as
    // text: 4826, 500 and €5.00.
    if (c.viva) {
        EXPECT_EQ(refunds->startPins, QStringList({ kRefundPin }));
        EXPECT_EQ(refunds->startTotals, QList<MinorUnits>({ 500 }));
        EXPECT_EQ(refunds->vivaAmounts, QStringList({ QStringLiteral("\u20ac5.00") }));
    }
    if (c.receiptFails) {
        // The thrown text ends up in one console line, while the toast still reports the refund as
        // recorded: a printer fault must not make a completed refund look failed.
        EXPECT_EQ(log.linesWith(QStringLiteral("[Refund] Failed to print refund receipt: printer "
                                               "on fire"))
                      .size(),
            1);
    }
    EXPECT_TRUE(waitUntil([&] { return server.requestsTo("GET", kOrder).size() > freshReads; }))
        << "the order is read again whatever the outcome";
}

// The time expected of the error and warning toasts; the success rows leave theirs empty.
const std::chrono::milliseconds k8s { 8000 };

// The texts are compared whole. VivaCancelledWithoutMessage therefore ends in a colon and a space,
// which is what the fixed part leaves when the terminal gives no message.
INSTANTIATE_TEST_SUITE_P(Table, RefundOutcomes,
    testing::Values(
        RefundOutcomeCase { "Stripe", true, false, {}, false,
            "Refunded \u20ac5.00 to the customer's card", PosToastKind::success, {}, true, true },
        RefundOutcomeCase { "ReceiptFailureIsOnlyLogged", false, false, {}, true,
            "Refund of \u20ac5.00 recorded", PosToastKind::success, {}, true, true },
        RefundOutcomeCase { "VivaRefunded", false, true, { HubVivaRefundOutcome::refunded, {} },
            false, "Refunded \u20ac5.00 to the customer's card", PosToastKind::success, {}, false,
            true },
        RefundOutcomeCase { "VivaDeclined", false, true,
            { HubVivaRefundOutcome::declined, QStringLiteral("Card expired.") }, false,
            "Refund not completed: Card expired.", PosToastKind::error, k8s, false, false },
        RefundOutcomeCase { "VivaCancelledWithoutMessage", false, true,
            { HubVivaRefundOutcome::cancelled, {} }, false,
            "Refund not completed: ", PosToastKind::error, k8s, false, false },
        RefundOutcomeCase { "VivaUnknown", false, true,
            { HubVivaRefundOutcome::unknown, QStringLiteral("No response from the terminal.") },
            false,
            "Refund status unknown: No response from the terminal. Check the order before trying "
            "again.",
            PosToastKind::warning, k8s, false, false }),
    testing_support::rowName);

// Without a currency symbol the amount reads in pounds.
TEST_F(OrderHubRefunds, WithoutACurrencySymbolTheAmountIsInPounds)
{
    // The company is answered without any currency attribute. It has to be in place before
    // openWith, which opens the hub.
    server.on(
        "GET", "/api/v3/companies", FakeResponse::json(R"({"data": {"id": "c-1", "type": "company",
            "attributes": {"name": "Acme Pizza", "white_label": true, "logo": {"url": null}},
            "relationships": {}}})"));
    openWith(paidOrder());
    refunds->choice = refundChoice(500);
    refund();
    typeManagerPin();
    ASSERT_TRUE(waitUntil([&] { return toastText() == u"Refund of \u00a35.00 recorded"; }, 5s))
        << toastText().toStdString();
}

// What sends nothing or ends in an error; the manager PIN is never in a console line or report.
struct RefundFailureCase
{
    const char *name;
    const char *payment = "paid";
    // False for an order whose status already rules a refund out: the refund must then end without
    // a PIN dialog.
    bool asksPin = true;
    bool cancelPin = false;
    // False leaves the scripted choice empty, so the refund stops after the PIN, at the picker.
    bool pick = true;
    // The legs hold 1250, so 1251 is the smallest amount that is too much; 0 is turned down with
    // the same text.
    MinorUnits total = 500;
    std::function<FakeResponse()> answer = {}; // none: the refund is never sent
    const char *text = nullptr; // the toast; none: no toast
    PosToastKind kind = PosToastKind::error;
    // Only true is checked. A row that leaves it false does not claim that the list stays unread.
    bool readAgain = false;
};

void PrintTo(const RefundFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefundFailures : public OrderHubRefunds, public testing::WithParamInterface<RefundFailureCase>
{
};

TEST_P(RefundFailures, NothingIsLostAndThePinIsNeverWritten)
{
    const RefundFailureCase &c = GetParam();
    openWith(paidOrder(c.payment));
    if (c.pick) {
        refunds->choice = refundChoice(c.total);
    }
    // Replaces the good answer from openWith. Rows without an answer keep that one, so a refund
    // sent by mistake would succeed and be seen in the request count.
    if (c.answer) {
        server.on("POST", kPayments, c.answer());
    }
    // Both the console capture and the emptied recorder start here, so the search for the PIN
    // covers this refund and not the sign-in.
    testing_support::LogCapture log;
    recorder().clear();
    const int pagesBefore = pageRequests();

    refund();
    if (!c.asksPin) {
        // The refund has ended: a PIN it asked for would be showing by now.
        ASSERT_TRUE(waitUntil([&] { return !hubState().isRefunding(); }, 10s));
        EXPECT_EQ(pinDialog(), nullptr);
    } else if (c.cancelPin) {
        ASSERT_TRUE(waitUntil([&] { return pinDialog() != nullptr; }, 5s));
        // The refund counts as under way while the PIN is still being asked for, so cancelling has
        // to clear the flag again.
        EXPECT_TRUE(hubState().isRefunding());
        QTest::keyClick(pinDialog(), Qt::Key_Escape);
    } else {
        typeManagerPin();
    }
    ASSERT_TRUE(waitUntil([&] { return !hubState().isRefunding(); }, 10s));
    if (c.text) {
        ASSERT_TRUE(waitUntil([&] { return toastText() == QString::fromUtf8(c.text); }, 5s))
            << toastText().toStdString();
        EXPECT_EQ(toastKind(), c.kind);
    } else {
        // That no toast came can only be judged once nothing is left to answer; checked sooner, a
        // late toast would be missed.
        ASSERT_TRUE(waitForQuietNetwork());
        EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();
    }
    // A row has an answer exactly when its refund is expected to reach the server, so the two
    // sides have to agree in both directions.
    EXPECT_EQ(server.requestsTo("POST", kPayments).isEmpty(), !c.answer);
    EXPECT_TRUE(refunds->receipts.isEmpty());
    if (c.readAgain) {
        EXPECT_TRUE(waitUntil([&] { return pageRequests() > pagesBefore && settled(); }))
            << "the list is read again after the unknown outcome";
    }
    // A plain substring search: the PIN's digits must not turn up in an order number, id or amount
    // used by these rows, or the test would fail without a leak.
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(kRefundPin)) << line.toStdString();
    }
    EXPECT_FALSE(reportsMention(kRefundPin));
}

// Designated initialisers must follow the order of the fields, and the fields left out keep their
// defaults. The 422 is a clear refusal, so it reads "Refund failed" with the server's message; the
// other scripted answers leave open whether the money moved, so they warn and read the list again.
INSTANTIATE_TEST_SUITE_P(Table, RefundFailures,
    testing::Values(RefundFailureCase { .name = "Unpaid", .payment = "unpaid", .asksPin = false },
        RefundFailureCase { .name = "FullyRefunded", .payment = "refunded", .asksPin = false },
        RefundFailureCase { .name = "PinCancelled", .cancelPin = true },
        RefundFailureCase { .name = "PickerCancelled", .pick = false },
        RefundFailureCase { .name = "AboveWhatWasPaid",
            .total = 1251,
            .text = "Refund failed: Refund amount is more than was paid on this order." },
        RefundFailureCase { .name = "ZeroAmount",
            .total = 0,
            .text = "Refund failed: Refund amount is more than was paid on this order." },
        RefundFailureCase { .name = "Refused",
            .answer =
                [] {
                    return FakeResponse::json(
                        R"({"success": false, "messages": "Refund exceeds payment"})", 422);
                },
            .text = "Refund failed: Refund exceeds payment" },
        // Answered, but not with the order: the refund may have been made.
        RefundFailureCase { .name = "NotAnOrderDocument",
            .answer = [] { return FakeResponse::text("<html>proxy</html>"); },
            .text = kRefundUnknown,
            .kind = PosToastKind::warning,
            .readAgain = true },
        // A server failure or a conflict may come after the refund was made, as a lost answer.
        RefundFailureCase { .name = "ServerFailure",
            .answer = [] { return FakeResponse::json(R"({"error":"Internal"})", 500); },
            .text = kRefundUnknown,
            .kind = PosToastKind::warning,
            .readAgain = true },
        RefundFailureCase { .name = "BadGateway",
            .answer = [] { return FakeResponse::text("<html>Bad gateway</html>", 502); },
            .text = kRefundUnknown,
            .kind = PosToastKind::warning,
            .readAgain = true },
        RefundFailureCase { .name = "GatewayTimeout",
            .answer = [] { return FakeResponse::text("<html>Timeout</html>", 504); },
            .text = kRefundUnknown,
            .kind = PosToastKind::warning,
            .readAgain = true },
        RefundFailureCase { .name = "StillInProgress",
            .answer = [] { return FakeResponse::json(R"({"error":"In progress"})", 409); },
            .text = kRefundUnknown,
            .kind = PosToastKind::warning,
            .readAgain = true },
        RefundFailureCase { .name = "ResetAfterSending",
            .answer = [] { return FakeResponse::reset(); },
            .text = kRefundUnknown,
            .kind = PosToastKind::warning,
            .readAgain = true },
        RefundFailureCase { .name = "AnswerCutShort",
            .answer = [] { return FakeResponse::cutOff(); },
            .text = kRefundUnknown,
            .kind = PosToastKind::warning,
            .readAgain = true }),
    testing_support::rowName);

// A partially refunded order may be refunded again up to what its legs still hold.
TEST_F(OrderHubRefunds, APartlyRefundedOrderRefundsWhatIsLeft)
{
    // The legs 12.5 and -5.0 leave 7.5, so the 750 picked below is exactly the limit and must
    // still be accepted.
    HubOrder order = paidOrder("partially_refunded");
    order.payments.push_back(HubPayment { .id = "2", .amount = -5.0 });
    openWith(order);
    refunds->choice = refundChoice(750);
    refund();
    typeManagerPin();
    ASSERT_TRUE(waitUntil([&] { return toastText() == u"Refund of \u20ac7.50 recorded"; }, 5s))
        << toastText().toStdString();
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
}

// From the tap on: a second tap opens no second PIN dialog and the settings gate waits.
TEST_F(OrderHubRefunds, ARefundUnderWayHoldsTheGateAndIgnoresASecondTap)
{
    openWith(paidOrder());
    refunds->choice = refundChoice(500);
    EXPECT_FALSE(hubState().isBusyForSettings());
    refund();
    // Checked without running the event loop in between, so it holds only if the hub sets the flag
    // before its first wait. A flag set later would let a quick second tap through.
    EXPECT_TRUE(hubState().isRefunding()) << "set at the tap, before the PIN is asked";
    EXPECT_TRUE(hubState().isBusyForSettings());
    EXPECT_FALSE(config->settingsSafety().isSafe());
    ASSERT_TRUE(waitUntil([&] { return pinDialog() != nullptr; }, 5s));
    refund();
    // What a second refund would read before it asks has been answered.
    ASSERT_TRUE(waitForQuietNetwork());
    // The whole application is searched, so a second dialog would be found wherever it is
    // parented.
    EXPECT_EQ(app->findChildren<ManagerPinDialog *>().size(), 1);
    typeManagerPin();
    ASSERT_TRUE(waitUntil([&] { return !hubState().isRefunding(); }, 5s));
    // One post and one pick show that the second tap was dropped, not held back to run after the
    // first refund.
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    EXPECT_EQ(refunds->pickedFor.size(), 1);
    EXPECT_FALSE(hubState().isBusyForSettings());
}

} // namespace
