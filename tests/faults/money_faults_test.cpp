// The money domain of the fault suite: an evening at one till. Several orders are paid through
// the payment screen's controller, each in one payment, split by amount or split by item among
// guests (each guest's leg paying the lines they had and a share of the lines no one picked), in
// cash and by card, against a fake back office that keeps each order's books and honours request
// ids; then the shift's cash expenses are added, the X read is printed and the shift is ended on
// the reads screen. The seed decides what the back office does with each request (answers; books
// it and loses the answer; loses the request; keeps working on it and answers 409 to a retry
// meanwhile; answers 5xx before or after booking; fails a read), what happens beside the till
// (another till takes money on the same order, a discount is given while an outcome is unknown,
// the preferences refuse writes) and what staff do (key change, switch tender, close and reopen
// the screen, restart the till, move an item from one guest to another between legs, add two
// expenses of one amount).
#include "fault_schedule.h"
#include "staff_notices.h"

#include "../payment_model/payment_screen_fixture.h"

#include "pages/payment/model/pos_item_split_dialog_state.h"
#include "pages/shifts/model/xz_reads_content_state.h"
#include "peripheral/escpos/printer_columns.h"
#include "services/shift_figures.h"
#include "services/shift_service.h"
#include "services/shift_status_service.h"
#include "shared/components/end_shift_dialog.h"

#include "printer_service_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace money_faults {

using namespace std::chrono_literals;
using faults::Schedule;
using faults::Violations;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

qint64 pence(double pounds)
{
    return qRound64(pounds * 100);
}

QString money(qint64 p)
{
    return QStringLiteral("£%1").arg(p / 100.0, 0, 'f', 2);
}

// What the back office does with a new request that books money.
enum class Answer { books, booksLosesAnswer, losesRequest, keepsWorking, errorAfter, errorBefore };

struct FaultAnswer
{
    Answer answer;
    const char *kind; // the fault kind; none: the sound answer
    const char *text;
};

// The back office's ways with a payment request. Adding one is a row here and a case below.
const FaultAnswer kAnswers[] = {
    { Answer::booksLosesAnswer, "money.booked_answer_lost", "books it and loses the answer" },
    { Answer::losesRequest, "money.request_lost", "loses the request before reading it" },
    { Answer::keepsWorking, "money.lost_answer_still_working",
        "keeps working on it and loses the answer" },
    { Answer::errorAfter, "money.error_after_booking", "books it, then answers 502" },
    { Answer::errorBefore, "money.error_before_booking", "answers 503 without booking" },
};

// Its ways with an expense added to the shift.
const FaultAnswer kExpenseAnswers[] = {
    { Answer::booksLosesAnswer, "money.expense_answer_lost", "books it and loses the answer" },
    { Answer::errorAfter, "money.expense_error_after_booking", "books it, then answers 502" },
    { Answer::errorBefore, "money.expense_error_before_booking", "answers 503 without booking" },
};

// Its ways with the end of the shift.
const FaultAnswer kEndAnswers[] = {
    { Answer::booksLosesAnswer, "money.end_of_shift_answer_lost",
        "ends the shift and loses the answer" },
    { Answer::errorAfter, "money.end_of_shift_error_after", "ends the shift, then answers 502" },
};

// The bare texts the back office answers failures with: staff must never read them as the
// outcome of a call that may have happened.
const char *const kServerTexts[]
    = { "Bad gateway", "Unavailable", "A request with this key is in progress", "Gateway" };

// One request on the wire and what the back office made of it.
struct Sent
{
    QByteArray method;
    QString order; // the order it is about
    QByteArray key; // the request id of a payment
    QJsonObject body; // the payment's "order_payment"
    qint64 dueAnswered = -1; // answered 2xx: the balance it showed
    bool success = false; // answered 2xx
};

struct Working
{
    QJsonObject body;
    int requestsLeft = 1;
};

// What staff were told after a press, and whether a payment of that press may have been taken
// with its answer unheard.
struct Told
{
    QString order;
    QString text;
    bool outcomeUnknown = false;
    // The till still holds the attempt, so that a retry goes under the same request id and a
    // "try again" cannot take the money twice.
    bool attemptKept = false;
};

// One line of an order: `quantity` of it at `total` in all.
struct ShopLine
{
    QString id;
    int quantity = 1;
    qint64 total = 0;
};

// One order of the evening as the back office keeps it.
struct ShopOrder
{
    QString id;
    qint64 total = 0; // after any discount
    qint64 discount = 0;
    int legs = 1; // split by amount (or by item) into this many legs; 1: one payment
    bool cashFirst = true;
    std::vector<ShopLine> lines;
    // Split by item: the guests, who had which unit ("<line id>#<n>"; a unit no one had is shared)
    // and what each guest's items come to (their own and an even share of the shared ones).
    bool byItem = false;
    std::map<QString, int> ownerOf;
    std::vector<qint64> guestParts;
    // The guest whose leg each request id paid, as the till held it when it went out; and any
    // request id that went out for two guests.
    std::map<QByteArray, int> guestOf;
    QStringList guestMixups;
    // The request ids this till's payments were booked under, with their bodies, in the order
    // they were booked.
    std::map<QByteArray, QJsonObject> booked;
    std::vector<QByteArray> bookedInOrder;
    std::map<QByteArray, Working> working;
    // For each request id booked, what was left for it when the request that booked it (or set
    // the back office working on it) came: the balance, less what this till's other requests
    // still being worked on would book. A payment within it took nothing twice, whatever another
    // till took on the order while it was on its way.
    std::map<QByteArray, qint64> roomWhenSent;
    qint64 elsewhere = 0; // taken on the order by another till
    bool discountedWhileUnknown = false; // the discounts opened while an outcome was unknown
    std::optional<std::size_t> completion; // index in the world's completions
    int pulses = 0; // drawer pulses while it was on the screen
    QStringList shown; // every status line staff saw for it, in order
    std::vector<std::size_t> warnings; // where on the wire staff were warned
    std::vector<int> unheard; // presses that ended with nothing said to staff
    // A showing of the screen started on the order with money already booked on it: its
    // completion speaks for that showing, not for the whole order.
    bool partPaidShowing = false;

    QString ordersPath() const { return QStringLiteral("/api/v3/orders/") + id; }
    QString paymentsPath() const { return ordersPath() + QStringLiteral("/payments"); }
    qint64 paid() const
    {
        qint64 sum = elsewhere;
        for (const auto &[key, body] : booked) {
            sum += pence(body.value("amount").toDouble());
        }
        return sum;
    }
    qint64 due() const { return std::max<qint64>(0, total - paid()); }
    // What it books in the end: what it booked, and what it was still working on when the run
    // ended (it finishes that after the till has stopped looking).
    std::map<QByteArray, QJsonObject> bookedInTheEnd() const
    {
        std::map<QByteArray, QJsonObject> all = booked;
        for (const auto &[key, work] : working) {
            all.emplace(key, work.body);
        }
        return all;
    }
    qint64 paidInTheEnd() const
    {
        qint64 sum = elsewhere;
        for (const auto &[key, body] : bookedInTheEnd()) {
            sum += pence(body.value("amount").toDouble());
        }
        return sum;
    }
};

// One expense staff entered on the reads screen.
struct Expense
{
    QString description;
    qint64 amount = 0;
    bool toldAdded = false; // staff read "Expense added" for it
};

// The payment screen's port: the split by item is picked as staff pick it, the discount dialog
// answers with the order the back office discounted.
class ShopPaymentUi final : public testing_support::RecordingScreenUi<PaymentUi>
{
public:
    QCoro::Task<std::optional<bool>> askSendPartPaid(QString, QString) override
    {
        co_return std::optional<bool>(false);
    }
    QCoro::Task<std::optional<MinorUnits>> askLegAmount(MinorUnits, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<ItemSplit>> editItemSplit(
        ItemSplit plan, GuestBillPrint print, ItemSplitContext context) override
    {
        std::optional<ItemSplit> answer = pickItems
            ? pickItems(std::move(plan), std::move(print), std::move(context))
            : std::nullopt;
        co_return answer;
    }
    QCoro::Task<std::optional<Order>> openDiscounts(Order order) override
    {
        std::optional<Order> answer = discount ? discount(std::move(order)) : std::nullopt;
        co_return answer;
    }
    void closeScreen(bool) override { ++closed; }

    std::function<std::optional<Order>(Order)> discount;
    std::function<std::optional<ItemSplit>(ItemSplit, GuestBillPrint, ItemSplitContext)> pickItems;
    int closed = 0;
};

// The end of a payment as the till runs it: recorded, and the drawer handed on opens at once.
class DrawerEnd final : public PaymentEnd
{
public:
    explicit DrawerEnd(std::vector<PaymentCompletion> &into)
        : m_into(into)
    { }

    QCoro::Task<void> finish(PaymentCompletion paid, PaymentDialog::Callbacks) override
    {
        m_into.push_back(paid);
        if (paid.openDrawer) {
            paid.openDrawer();
        }
        co_return;
    }

private:
    std::vector<PaymentCompletion> &m_into;
};

// The customer printer the X read goes to: a fake on 127.0.0.1 behind the real printer service.
class ReadPrinter final : public testing_support::PrinterServiceTest
{
public:
    ReadPrinter()
    {
        PrinterServiceTest::SetUp();
        prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(kAddress), 42);
        testing_support::awaitTask(config->setCustomerPrinter(kAddress));
    }
    void TestBody() override { }
    using PrinterServiceTest::config;
    using PrinterServiceTest::printer;
    using PrinterServiceTest::service;

    static inline const QString kAddress = QStringLiteral("10.8.0.1");
};

const QString kShifts = QStringLiteral("/api/v3/shifts");
const QString kShift = QStringLiteral("/api/v3/shifts/42");

// The world of one seed.
class MoneyWorld final : public payment_test::PaymentScreenFixture
{
public:
    explicit MoneyWorld(Schedule &run)
        : m_run(run)
    {
        faults::Dice &dice = run.dice();
        changeKeyed = run.has("money.cash_with_change", 0.5);
        switchTender = run.has("money.switch_tender", 0.25);
        cardAfterLostCash = run.has("money.card_after_lost_cash", 0.5);
        conflict = run.has("money.conflict_in_progress", 0.4);
        reopen = run.has("money.reopen_dialog", 0.3);
        restart = run.has("money.restart", 0.2);
        readFails = run.has("money.read_fails", 0.2);
        for (const FaultAnswer &a : kAnswers) {
            if (run.has(a.kind, 0.35)) {
                faultsOn.push_back(&a);
            }
        }
        const bool splits = run.has("money.split_legs", 0.4);
        splitLegLost = run.has("money.split_leg_lost", 0.6);
        elsewhereOn = run.has("money.taken_elsewhere", 0.25);
        discountOn = run.has("money.discount_while_unknown", 0.25);
        refuseWrites = run.has("money.preferences_refuse_writes", 0.15);
        // Drawn beside the kept seeds' dice: with it off, they play the runs they were kept for.
        const bool byItem = run.hasBeside("money.split_by_item", 0.4);
        itemsMoved = run.hasBeside("money.items_moved_between_guests", 0.5);
        const int count = dice.between(1, 3);
        for (int n = 0; n < count; ++n) {
            ShopOrder o;
            o.id = QString::number(101 + n);
            o.total = 5 * dice.between(100, 1600);
            o.legs = splits && dice.chance(0.6) ? dice.between(2, 3) : 1;
            o.cashFirst = dice.chance(0.7);
            if (byItem && run.sideDice().chance(0.6)) {
                guestsAtTable(o, run.sideDice());
            }
            m_run.trail().add({ o.id },
                QStringLiteral("order %1 of %2, paid by %3%4")
                    .arg(o.id, money(o.total),
                        o.cashFirst ? QStringLiteral("cash") : QStringLiteral("card"),
                        o.byItem ? QStringLiteral(" split by item among %1 guests: %2")
                                       .arg(o.legs)
                                       .arg(tableText(o))
                            : o.legs > 1 ? QStringLiteral(" in %1 legs").arg(o.legs)
                                         : QString()));
            orders.push_back(o);
        }
        // The shift's side: the expenses staff enter, what the back office does with them, the
        // X read and the end of the shift.
        for (const FaultAnswer &a : kExpenseAnswers) {
            if (run.has(a.kind, 0.3)) {
                expenseFaults.push_back(&a);
            }
        }
        for (const FaultAnswer &a : kEndAnswers) {
            if (run.has(a.kind, 0.2)) {
                endFaults.push_back(&a);
            }
        }
        const bool sameAmount = run.has("money.expenses_of_one_amount", 0.4);
        xReadAfterExpense = run.has("money.x_read_after_expense", 0.4);
        statusReadFails = run.has("money.shift_status_read_fails", 0.25);
        const int expenseCount = dice.between(0, 3);
        static const char *const kWhat[] = { "Milk", "Bread", "Window cleaner", "Stamps" };
        for (int n = 0; n < expenseCount; ++n) {
            Expense e;
            e.description = QLatin1String(kWhat[n]);
            e.amount = sameAmount && n > 0 ? expenses.front().amount : 100 * dice.between(1, 20);
            expenses.push_back(e);
        }
        if (sameAmount && expenseCount > 1) {
            m_run.use("money.expenses_of_one_amount");
        }
        recordedEnd = std::make_shared<DrawerEnd>(completions);
        shopUi.discount = [this](Order shown) { return discounted(std::move(shown)); };
        shopUi.pickItems = [this](ItemSplit plan, GuestBillPrint print, ItemSplitContext context) {
            return pickedByItem(std::move(plan), std::move(print), std::move(context));
        };
        QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived,
            [this](const RecordedRequest &r) { serve(r); });
    }

    void TestBody() override { }
    using payment_test::PaymentFixture::completions;

    void run()
    {
        for (std::size_t i = 0; i < orders.size(); ++i) {
            current = &orders[i];
            payOrder(orders[i]);
            screen.reset();
            current = nullptr;
        }
        preferences->setFailWrites(false);
        closeShift();
    }

    Schedule &m_run;
    std::vector<ShopOrder> orders;
    std::vector<Sent> wire;
    std::vector<Told> told;
    std::vector<Expense> expenses;
    // The shift as the back office keeps it.
    std::vector<std::pair<QString, qint64>> shiftExpenses; // booked, in order
    std::map<QString, int> expenseBookings; // by request id
    bool shiftEnded = false;
    bool tillEnded = false;
    // What the reads printed or were about to, against the back office's shift then.
    struct Read
    {
        const char *what;
        qint64 printed;
        qint64 server;
    };
    std::vector<Read> reads;
    std::vector<int> unheardShift; // shift steps that ended with nothing said to staff

    qint64 serverExpenses() const
    {
        qint64 sum = 0;
        for (const auto &[what, amount] : shiftExpenses) {
            sum += amount;
        }
        return sum;
    }

    // Whether a payment booked beside another went out as staff's choice: it was new on the wire
    // as the first payment of the order sent after a warning. The back office may then book
    // both, as they were told; a second payment that went out with no warning before it is
    // never their choice.
    bool takenAnywayAfterAWarning(const ShopOrder &o) const
    {
        const auto all = o.bookedInTheEnd();
        if (all.size() < 2) {
            return false;
        }
        for (const std::size_t warned : o.warnings) {
            for (std::size_t i = warned; i < wire.size(); ++i) {
                if (wire[i].method != "POST" || wire[i].order != o.id) {
                    continue;
                }
                const bool newKey = std::none_of(wire.begin(), wire.begin() + std::ptrdiff_t(i),
                    [&](const Sent &s) { return s.key == wire[i].key; });
                if (newKey && all.count(wire[i].key) != 0) {
                    return true;
                }
                break;
            }
        }
        return false;
    }

    // Whether staff left this payment for another after a warning: its answer was never heard,
    // and the first payment sent after a warning that followed it went out under a new request
    // id. The till then no longer holds it (the new attempt took its place), so when the back
    // office books it anyway no drawer opens for it: that was staff's choice, as they were told.
    bool leftAfterAWarning(const ShopOrder &o, const QByteArray &key) const
    {
        std::optional<std::size_t> last;
        for (std::size_t i = 0; i < wire.size(); ++i) {
            if (wire[i].method == "POST" && wire[i].key == key) {
                if (wire[i].success) {
                    return false;
                }
                last = i;
            }
        }
        if (!last) {
            return false;
        }
        for (const std::size_t warned : o.warnings) {
            if (warned <= *last) {
                continue;
            }
            for (std::size_t i = warned; i < wire.size(); ++i) {
                if (wire[i].method == "POST" && wire[i].order == o.id) {
                    if (wire[i].key != key) {
                        return true;
                    }
                    break;
                }
            }
        }
        return false;
    }

private:
    // Staff press Confirm until the order is paid, at most a dozen times.
    void payOrder(ShopOrder &o)
    {
        preferences->setFailWrites(false);
        if (refuseWrites && m_run.dice().chance(0.6)) {
            m_run.use("money.preferences_refuse_writes");
            preferences->setFailWrites(true);
            m_run.trail().add({ o.id }, QStringLiteral("the preferences refuse every write"));
        }
        controller.resetSplits();
        cashNow = o.cashFirst;
        const int pulsesBefore = pulses;
        openScreen(o, o.due());
        if (o.byItem) {
            splitByItem(o);
        } else if (o.legs > 1) {
            m_run.use("money.split_legs");
            screen->toggleSplit();
            if (o.legs > 2) {
                screen->moreSplits();
            }
            m_run.trail().add({ o.id },
                QStringLiteral("staff split it into %1 legs: %2")
                    .arg(controller.splitCount())
                    .arg(legsText()));
        }
        chooseTender();
        for (int press = 1; press <= 12 && !o.completion; ++press) {
            m_run.trail().setStep(++step);
            const bool unknownNow = screen && screen->state().outcomeUnknown();
            if (press > 1) {
                beside(o, unknownNow);
            }
            if (!screen || screen->finished()) {
                m_run.trail().add({ o.id }, QStringLiteral("staff open the payment screen again"));
                // A screen opened again takes what is due in one payment.
                controller.resetSplits();
                openScreen(o, shownDue);
                chooseTender();
            }
            keyFor(o);
            const std::size_t wireBefore = wire.size();
            const std::size_t snacksBefore = snacks.size();
            const qsizetype toastsBefore = errorToasts.size();
            const qsizetype callsBefore = shopUi.calls.size();
            m_run.trail().add({ o.id },
                QStringLiteral("staff press Confirm (%1 keyed, %2)")
                    .arg(money(controller.amountCents()),
                        cashNow ? QStringLiteral("cash") : QStringLiteral("card")));
            try {
                testing_support::awaitTask(screen->submit(), 60s);
            } catch (const std::exception &e) {
                m_run.trail().add({ o.id }, QStringLiteral("the press ended: ") + e.what());
                o.unheard.push_back(press);
                continue;
            }
            QCoreApplication::processEvents();
            const bool completed = o.completion.has_value() || completions.size() > completedBefore;
            if (completions.size() > completedBefore) {
                o.completion = completedBefore;
                completedBefore = completions.size();
            }
            const QString status = screen ? screen->state().statusText() : QString();
            if (screen) {
                shownDue = screen->state().amountDue();
            }
            QStringList heard;
            if (!status.isEmpty()) {
                heard << status;
                o.shown << status;
                m_run.trail().add({ o.id }, QStringLiteral("screen: ") + status);
            }
            for (std::size_t s = snacksBefore; s < snacks.size(); ++s) {
                heard << snacks[s].text;
                m_run.trail().add({ o.id }, QStringLiteral("snack: ") + snacks[s].text);
            }
            for (qsizetype t = toastsBefore; t < errorToasts.size(); ++t) {
                heard << errorToasts.at(t);
            }
            for (qsizetype c = callsBefore; c < shopUi.calls.size(); ++c) {
                if (shopUi.calls.at(c).startsWith(QLatin1String("toast: "))) {
                    heard << shopUi.calls.at(c).mid(7);
                }
            }
            // A payment of this press may have been taken: its answer was not heard and the back
            // office booked it or works on it.
            bool unknown = false;
            for (std::size_t i = wireBefore; i < wire.size(); ++i) {
                const Sent &s = wire[i];
                if (s.method == "POST" && !s.success
                    && (o.booked.contains(s.key) || o.working.contains(s.key))) {
                    unknown = true;
                }
            }
            const bool kept = screen && screen->state().outcomeUnknown();
            for (const QString &text : heard) {
                told.push_back({ o.id, text, unknown, kept });
            }
            if (!completed && status.contains(QLatin1String("may already have been taken"))) {
                o.warnings.push_back(wire.size());
            }
            if (heard.isEmpty() && !completed) {
                o.unheard.push_back(press);
            }
            // Staff stop when the till says there is nothing left to take.
            const bool nothingDue = std::any_of(heard.begin(), heard.end(),
                [](const QString &t) { return t.contains(QLatin1String("already been paid")); });
            if (nothingDue || (!completed && shownDue == 0)) {
                m_run.trail().add({ o.id }, QStringLiteral("staff see nothing left to pay"));
                break;
            }
        }
        if (o.completion) {
            const PaymentCompletion &c = completions[*o.completion];
            m_run.trail().add({ o.id },
                QStringLiteral("completed: total %1, tendered %2")
                    .arg(money(c.totalPence), money(c.tenderedPence)));
        }
        QCoreApplication::processEvents();
        o.pulses = pulses - pulsesBefore;
    }

    // What happens beside the till between two presses.
    void beside(ShopOrder &o, bool unknownNow)
    {
        // An order split by item keeps its plan on the terminal, so its screen is closed, or the
        // till restarted, between guests too (thrown on the side dice, as the split is).
        const bool reopenNow = o.byItem ? reopen && m_run.sideDice().chance(0.3)
                                        : reopen && o.legs == 1 && m_run.dice().chance(0.3);
        const bool restartNow = o.byItem ? restart && m_run.sideDice().chance(0.2)
                                         : restart && o.legs == 1 && m_run.dice().chance(0.2);
        if (reopenNow) {
            m_run.use("money.reopen_dialog");
            m_run.trail().add({ o.id }, QStringLiteral("staff close the screen and open it again"));
            screen.reset();
            openScreen(o, shownDue);
            chooseTender();
        }
        if (restartNow) {
            m_run.use("money.restart");
            m_run.trail().add({ o.id }, QStringLiteral("the till is restarted"));
            screen.reset();
            outcomes = std::make_shared<UnknownOutcomeStore>(preferences);
            plans = std::make_shared<ItemSplitStore>(preferences);
            openScreen(o, shownDue);
            chooseTender();
        }
        // Leaving cash for a card while the cash may have been taken is a kind of its own.
        const bool fromLostCash = cashNow && unknownNow;
        if (switchTender && m_run.dice().chance(0.5) && (!fromLostCash || cardAfterLostCash)) {
            m_run.use("money.switch_tender");
            if (fromLostCash) {
                m_run.use("money.card_after_lost_cash");
            }
            cashNow = !cashNow;
            chooseTender();
            m_run.trail().add({ o.id },
                QStringLiteral("staff switch to %1")
                    .arg(cashNow ? QStringLiteral("cash") : QStringLiteral("card")));
        }
        // A guest says the item was theirs: staff open the split by item again between legs.
        if (itemsMoved && o.byItem && screen && !screen->finished()
            && !screen->state().outcomeUnknown() && controller.splitByItem()
            && m_run.sideDice().chance(0.3)) {
            moveAnItem(o);
        }
        // Another till (or the hub) takes part of what is due while this till's outcome is
        // unknown: the order's balance moves for a reason of its own.
        if (elsewhereOn && unknownNow && o.due() > 100 && m_run.dice().chance(0.6)) {
            m_run.use("money.taken_elsewhere");
            const qint64 amount = std::min<qint64>(o.due() - 50, 50 * m_run.dice().between(1, 20));
            o.elsewhere += amount;
            m_run.trail().add({ o.id },
                QStringLiteral("another till takes %1 by card on order %2 (%3 paid of %4)")
                    .arg(money(amount), o.id, money(o.paid()), money(o.total)));
        }
        // A discount given on the payment screen while the outcome is unknown.
        if (discountOn && unknownNow && screen && !screen->finished() && o.due() > 100
            && m_run.dice().chance(0.6)) {
            m_run.use("money.discount_while_unknown");
            m_run.trail().add({ o.id }, QStringLiteral("staff open the discounts"));
            testing_support::awaitTask(screen->openDiscounts(), 10s);
        }
    }

    // The discount dialog: the back office takes a part off the order and answers it.
    std::optional<Order> discounted(Order shown)
    {
        if (!current || current->due() <= 100) {
            return std::nullopt;
        }
        ShopOrder &o = *current;
        // The world opens the discounts only while a payment's outcome is unknown.
        o.discountedWhileUnknown = true;
        const qint64 off = std::min<qint64>(o.due() - 50, 50 * m_run.dice().between(1, 10));
        o.total -= off;
        o.discount += off;
        m_run.trail().add({ o.id },
            QStringLiteral("the back office gives %1 off order %2: its total is %3, %4 due")
                .arg(money(off), o.id, money(o.total), money(o.due())));
        (void)shown;
        return asOrder(o, o.due());
    }

    // The table's lines, their totals adding up to the order's, and who had what: each guest at
    // least one unit of their own, the other units picked by a guest or now and then left shared.
    static void guestsAtTable(ShopOrder &o, faults::Dice &dice)
    {
        o.byItem = true;
        o.legs = dice.between(2, 3);
        const int lineCount = dice.between(2, 4);
        const int steps = int(o.total / 5);
        std::set<int> cuts { steps };
        while (int(cuts.size()) < lineCount) {
            cuts.insert(dice.between(1, steps - 1));
        }
        int from = 0;
        int units = 0;
        for (const int cut : cuts) {
            ShopLine line;
            line.id = QStringLiteral("%1-%2").arg(o.id).arg(o.lines.size() + 1);
            line.quantity = dice.between(1, 3);
            line.total = 5 * qint64(cut - from);
            from = cut;
            units += line.quantity;
            o.lines.push_back(line);
        }
        o.lines.front().quantity += std::max(0, o.legs - units);
        int unit = 0;
        for (const ShopLine &line : o.lines) {
            for (int n = 0; n < line.quantity; ++n, ++unit) {
                const QString key = line.id + QStringLiteral("#%1").arg(n);
                if (unit < o.legs) {
                    o.ownerOf[key] = unit;
                } else if (!dice.chance(0.25)) {
                    o.ownerOf[key] = dice.between(0, o.legs - 1);
                }
            }
        }
    }

    static QString tableText(const ShopOrder &o)
    {
        QStringList lines;
        for (const ShopLine &line : o.lines) {
            lines << QStringLiteral("%1 x%2 %3")
                         .arg(line.id)
                         .arg(line.quantity)
                         .arg(money(line.total));
        }
        QStringList guests;
        for (int guest = 0; guest < o.legs; ++guest) {
            QStringList had;
            for (const auto &[key, owner] : o.ownerOf) {
                if (owner == guest) {
                    had << key;
                }
            }
            guests
                << QStringLiteral("guest %1 had %2").arg(guest + 1).arg(had.join(QLatin1Char(' ')));
        }
        return lines.join(QStringLiteral(", ")) + QStringLiteral("; ")
            + guests.join(QStringLiteral("; "));
    }

    // Staff split the order by item on the screen: the dialog opens on the order's units, they
    // add guests and, for each guest, tap the units that guest had; the rest stay shared.
    void splitByItem(ShopOrder &o)
    {
        m_run.use("money.split_by_item");
        screen->splitMode(true);
        QCoreApplication::processEvents();
        const std::optional<ItemSplit> &plan = controller.itemSplit();
        if (!plan) {
            m_run.trail().add({ o.id }, QStringLiteral("the split by item did not open"));
            return;
        }
        o.guestParts.clear();
        const qint64 shared = plan->sharedPennies();
        for (int guest = 0; guest < plan->guests(); ++guest) {
            o.guestParts.push_back(plan->ownPennies(guest) + shared / plan->guests());
        }
        m_run.trail().add({ o.id },
            QStringLiteral("staff split it by item among %1 guests (%2 shared): %3")
                .arg(plan->guests())
                .arg(money(shared), legsText()));
    }

    // One unit no guest has paid for goes to another guest who has not paid (or is shared again,
    // or a shared one is picked), leaving every guest something of their own. Each guest still to
    // pay then owes their part of the balance by their items.
    void moveAnItem(ShopOrder &o)
    {
        const ItemSplit plan = *controller.itemSplit();
        const int paid = controller.currentSplitIndex();
        const int guests = plan.guests();
        if (guests - paid < 2) {
            return;
        }
        QStringList open;
        for (const SplitUnit &unit : plan.units()) {
            if (plan.owners().value(unit.key, guests) >= paid) {
                open << unit.key;
            }
        }
        if (open.isEmpty()) {
            return;
        }
        faults::Dice &dice = m_run.sideDice();
        const QString key = open.at(dice.between(0, int(open.size()) - 1));
        const int owner = plan.owners().value(key, -1);
        int to = -1; // the guest who taps it: its owner shares it again
        if (owner < 0) {
            to = dice.between(paid, guests - 1);
        } else if (plan.unitsOf(owner).size() < 2) {
            return;
        } else if (dice.chance(0.3)) {
            to = owner;
        } else {
            to = dice.between(paid, guests - 2);
            to += to >= owner ? 1 : 0;
        }
        m_run.use("money.items_moved_between_guests");
        movedItem = { key, to };
        screen->splitMode(true);
        QCoreApplication::processEvents();
        movedItem.reset();
        const std::optional<ItemSplit> &now = controller.itemSplit();
        if (!now) {
            return;
        }
        o.ownerOf.clear();
        for (auto it = now->owners().cbegin(); it != now->owners().cend(); ++it) {
            o.ownerOf[it.key()] = it.value();
        }
        // What the guests who paid took stays; the rest of the order is shared among the others
        // by their items (their own, times the guests, and the shared ones).
        qint64 balance = o.total;
        for (const auto &[booked, body] : o.booked) {
            const auto guest = o.guestOf.find(booked);
            if (guest != o.guestOf.end() && guest->second < paid) {
                balance -= pence(body.value("amount").toDouble());
            }
        }
        std::vector<qint64> weights;
        qint64 sum = 0;
        for (int guest = paid; guest < now->guests(); ++guest) {
            weights.push_back(now->ownPennies(guest) * now->guests() + now->sharedPennies());
            sum += weights.back();
        }
        o.guestParts.resize(std::size_t(now->guests()));
        for (int guest = paid; guest < now->guests() && sum > 0; ++guest) {
            o.guestParts[std::size_t(guest)] = qRound64(
                double(balance) * double(weights[std::size_t(guest - paid)]) / double(sum));
        }
        m_run.trail().add({ o.id },
            QStringLiteral("staff open the split by item again: %1 goes %2; legs %3")
                .arg(key,
                    to == owner ? QStringLiteral("back to the shared items")
                                : QStringLiteral("to guest %1").arg(to + 1),
                    legsText()));
    }

    std::optional<ItemSplit> pickedByItem(
        ItemSplit plan, GuestBillPrint print, ItemSplitContext context)
    {
        if (!current || !current->byItem) {
            return std::nullopt;
        }
        const ShopOrder &o = *current;
        PosItemSplitDialogState dialog(std::move(plan), std::move(context), std::move(print));
        if (movedItem) {
            dialog.selectGuest(movedItem->second);
            dialog.tapItem(movedItem->first);
            return dialog.plan();
        }
        while (dialog.plan().guests() < o.legs) {
            dialog.addGuest();
        }
        for (const SplitUnit &unit : dialog.plan().units()) {
            const auto owner = o.ownerOf.find(unit.key);
            if (owner != o.ownerOf.end()) {
                dialog.selectGuest(owner->second);
                dialog.tapItem(unit.key);
            }
        }
        return dialog.plan();
    }

    QString legsText() const
    {
        QStringList legs;
        for (const MinorUnits leg : controller.legAmounts()) {
            legs << money(leg);
        }
        return legs.join(QStringLiteral(", "));
    }

    static Order asOrder(const ShopOrder &o, qint64 due)
    {
        Order shown = payment_test::order(o.total / 100.0, due / 100.0);
        shown.id = o.id;
        shown.orderId = o.id.toLongLong();
        if (!o.lines.empty()) {
            QList<CartItem> items;
            for (const ShopLine &line : o.lines) {
                CartItem item;
                item.id = line.id;
                item.name = QStringLiteral("Dish ") + line.id;
                item.quantity = line.quantity;
                item.price = line.total / 100.0;
                items << item;
            }
            shown.cartItems = items;
        }
        return shown;
    }

    void openScreen(ShopOrder &o, qint64 due)
    {
        o.partPaidShowing = o.partPaidShowing || o.paid() > 0;
        screen = showScreen(shopUi, asOrder(o, due), { payment_test::kCash, payment_test::kCard },
            { NoteValue { 5 }, NoteValue { 10 }, NoteValue { 20 } });
        shownDue = due;
        // A split order whose legs did not come back (a plan the preferences refused to keep)
        // while a leg is still being worked on: the screen takes the rest in single payments and
        // records that leg as found when it appears, so its completion speaks for the payment
        // that completed, as on a part-paid order.
        o.partPaidShowing
            = o.partPaidShowing || (o.legs > 1 && !controller.isSplit() && !o.working.empty());
    }

    void chooseTender()
    {
        if (screen) {
            screen->selectMethod(
                QString::number(cashNow ? payment_test::kCash.id : payment_test::kCard.id));
            keyedFor = -1;
        }
    }

    // Staff key what the screen asks: a card takes it, cash is what the customer hands over
    // (with change when the seed says so). What was keyed stays for a retry.
    void keyFor(const ShopOrder &o)
    {
        (void)o;
        if (!screen || screen->inputBlocked()) {
            return;
        }
        const MinorUnits asked = screen->state().cardAmountCents();
        if (!cashNow) {
            screen->followCardAmount();
            return;
        }
        if (asked == keyedFor && controller.amountCents() != 0) {
            return;
        }
        qint64 keyed = asked;
        if (changeKeyed) {
            keyed = ((asked / 1000) + 1) * 1000 + (asked > 4000 ? 1000 : 0);
            m_run.use("money.cash_with_change");
        }
        screen->keyAmount(keyed);
        keyedFor = asked;
    }

    // The shift: expenses, the X read, the end.
    void closeShift()
    {
        m_run.trail().setStep(++step);
        auto shifts = std::make_shared<ShiftService>(sharedHttp());
        auto status = std::make_shared<ShiftStatusService>(
            ShiftStatusService::openShiftLoader([shifts] { return shifts; }));
        ReadPrinter printer;
        ShiftScreenServices services;
        services.config = printer.config;
        services.status = status;
        services.shifts = [shifts] { return shifts; };
        const std::shared_ptr<PrinterService> printers = printer.service();
        services.printers = [printers] { return printers; };
        const std::optional<Shift> open = testing_support::awaitTask(shifts->fetchOpenShift());
        if (!open) {
            throw std::runtime_error("the back office has no open shift");
        }
        XZReadsContentState screenOfReads(*open, services);
        QStringList toasts;
        QStringList dialogs;
        QObject::connect(
            &screenOfReads, &XZReadsContentState::toast, [&](bool, const QString &text) {
                toasts << text;
                m_run.trail().add({ QStringLiteral("shift") }, QStringLiteral("toast: ") + text);
            });
        QObject::connect(
            &screenOfReads, &XZReadsContentState::errorDialog, [&](const QString &text) {
                dialogs << text;
                m_run.trail().add({ QStringLiteral("shift") }, QStringLiteral("dialog: ") + text);
            });
        QObject::connect(&screenOfReads, &XZReadsContentState::shiftEnded, [&] {
            tillEnded = true;
            m_run.trail().add(
                { QStringLiteral("shift") }, QStringLiteral("the till ends the shift"));
        });
        for (Expense &e : expenses) {
            // Staff tap Add; after a failure they tap it again, or go on to the next.
            for (int tap = 1; tap <= 3; ++tap) {
                m_run.trail().setStep(++step);
                currentExpense = &e;
                lastExpenseUnheard = false;
                m_run.trail().add({ QStringLiteral("shift") },
                    QStringLiteral("staff add the expense %1 %2")
                        .arg(e.description, money(e.amount)));
                const qsizetype toastsBefore = toasts.size();
                QString failure;
                try {
                    testing_support::awaitTask(
                        screenOfReads.addExpense(e.amount, e.description), 60s);
                } catch (const std::exception &error) {
                    failure = QString::fromUtf8(error.what());
                }
                currentExpense = nullptr;
                const bool unknown = lastExpenseUnheard;
                if (!failure.isEmpty()) {
                    m_run.trail().add(
                        { QStringLiteral("shift") }, QStringLiteral("the Add failed: ") + failure);
                    told.push_back({ QStringLiteral("shift"), failure, unknown, true });
                }
                for (qsizetype t = toastsBefore; t < toasts.size(); ++t) {
                    told.push_back({ QStringLiteral("shift"), toasts.at(t), unknown, true });
                    if (toasts.at(t).startsWith(QLatin1String("Expense added"))
                        && toasts.at(t).endsWith(e.description)) {
                        e.toldAdded = true;
                    }
                }
                if (failure.isEmpty() && toasts.size() == toastsBefore) {
                    unheardShift.push_back(step);
                }
                if (failure.isEmpty() || m_run.dice().chance(0.5)) {
                    break;
                }
            }
            if (xReadAfterExpense && m_run.dice().chance(0.5)) {
                m_run.use("money.x_read_after_expense");
                printXRead(screenOfReads, printer);
            }
        }
        if (xReadAfterExpense && m_run.dice().chance(0.5)) {
            m_run.use("money.x_read_after_expense");
            printXRead(screenOfReads, printer);
        }
        // The end, as the screen plays it: staff open the end of the shift, which reads the
        // shift first and shows its figures; they count the drawer and press Close shift, which
        // prints the Z read from the shift read again and then ends it. After a failure they
        // press again (the dialog stays; one that could not open is opened again), at most three
        // times, the status service looking at the shift on its own between. When every read of
        // the shift was refused by then, the back office answers again and they press once more:
        // a till that cannot read the shift cannot know it ended, but must once it can.
        QStringList notices;
        std::unique_ptr<EndShiftDialogState> dialog;
        const qint64 counted = 10000 + cashSales() - serverExpenses();
        for (int press = 1; press <= 4 && !tillEnded; ++press) {
            if (press == 4) {
                if (!shiftReadRefused) {
                    break;
                }
                m_run.trail().add({ QStringLiteral("shift") },
                    QStringLiteral("the back office answers reads of the shift again"));
                statusReadFails = false;
            }
            m_run.trail().setStep(++step);
            const qsizetype dialogsBefore = dialogs.size();
            const qsizetype noticesBefore = notices.size();
            const qsizetype toastsBefore = toasts.size();
            ending = true;
            if (!dialog) {
                m_run.trail().add(
                    { QStringLiteral("shift") }, QStringLiteral("staff open the end of the shift"));
                const std::optional<Shift> shown
                    = testing_support::awaitTask(screenOfReads.readShiftForEnd(), 30s);
                if (shown) {
                    reads.push_back({ "the end of the shift's count",
                        shift_figures::expensesTotal(*shown), serverExpenses() });
                    dialog = endDialog(*shown, screenOfReads, printer, notices);
                }
            }
            bool ended = tillEnded;
            if (dialog && !tillEnded) {
                m_run.trail().add({ QStringLiteral("shift") },
                    QStringLiteral("staff press Close shift, counting %1").arg(money(counted)));
                ended = testing_support::awaitTask(dialog->onEndShiftPressed(), 60s);
            }
            ending = false;
            QStringList heard = dialogs.mid(dialogsBefore) + notices.mid(noticesBefore);
            for (const QString &text : heard) {
                told.push_back({ QStringLiteral("shift"), text, endMayHaveHappened, true });
            }
            heard += toasts.mid(toastsBefore);
            if (!ended && !tillEnded && heard.isEmpty()) {
                unheardShift.push_back(step);
            }
            if (!ended && !tillEnded && press < 3) {
                testing_support::awaitTask(status->refresh(), 30s);
            }
        }
        testing_support::waitUntil([this] { return client->inFlightCount() == 0; }, 10s);
    }

    // The end of the shift's dialog on the screen's shift as read for it: its Z read prints
    // through the screen (and is read off the paper), its Close shift ends through the screen.
    std::unique_ptr<EndShiftDialogState> endDialog(const Shift &shown,
        XZReadsContentState &screenOfReads, ReadPrinter &printer, QStringList &notices)
    {
        EndShiftDialogState::PrintZRead print
            = [this, &screenOfReads, &printer](
                  Shift counted, MinorUnits cash) -> QCoro::Task<shift_read_printing::Outcome> {
            const qsizetype before = printer.printer.connections().size();
            const qint64 server = serverExpenses();
            const shift_read_printing::Outcome outcome
                = co_await screenOfReads.printZRead(std::move(counted), cash);
            if (outcome.dispatched) {
                printedRead("the Z read", printer, before, server);
            }
            co_return outcome;
        };
        EndShiftDialogState::Confirm confirm
            = [&screenOfReads](MinorUnits cash) { return screenOfReads.handleEndShift(cash); };
        auto dialog = std::make_unique<EndShiftDialogState>(
            shown, QStringLiteral("\u00a3"), std::move(print), std::move(confirm));
        QObject::connect(
            dialog.get(), &EndShiftDialogState::notice, [this, &notices](const QString &text) {
                notices << text;
                m_run.trail().add({ QStringLiteral("shift") }, QStringLiteral("notice: ") + text);
            });
        dialog->onDigit(QString::number(10000 + cashSales() - serverExpenses()));
        return dialog;
    }

    // What a read printed as its expenses, against the back office's shift when it was asked for.
    void printedRead(const char *what, ReadPrinter &printer, qsizetype before, qint64 server)
    {
        testing_support::waitUntil(
            [&] { return printer.printer.connections().size() > before; }, 10s);
        if (printer.printer.connections().size() <= before) {
            m_run.trail().add({ QStringLiteral("shift") },
                QStringLiteral("%1: nothing printed").arg(QLatin1String(what)));
            return;
        }
        const QByteArray bytes = printer.printer.connections().last();
        static const QRegularExpression kExpenses(
            QStringLiteral(R"(Total Expenses:\s+\D*([0-9]+\.[0-9]{2}))"));
        const QRegularExpressionMatch found = kExpenses.match(QString::fromLatin1(bytes));
        const qint64 printed = found.hasMatch() ? pence(found.captured(1).toDouble()) : 0;
        m_run.trail().add({ QStringLiteral("shift") },
            QStringLiteral("%1 prints %2 of expenses").arg(QLatin1String(what), money(printed)));
        reads.push_back({ what, printed, server });
    }

    void printXRead(XZReadsContentState &screenOfReads, ReadPrinter &printer)
    {
        m_run.trail().setStep(++step);
        const qsizetype before = printer.printer.connections().size();
        const qint64 server = serverExpenses();
        m_run.trail().add({ QStringLiteral("shift") },
            QStringLiteral("staff print the X read (the back office's shift holds %1 of expenses)")
                .arg(money(server)));
        testing_support::awaitTask(screenOfReads.printXRead(), 30s);
        printedRead("the X read", printer, before, server);
    }

    qint64 cashSales() const
    {
        qint64 sum = 0;
        for (const ShopOrder &o : orders) {
            for (const auto &[key, body] : o.booked) {
                if (body.value("payment_method_id").toInt() == payment_test::kCash.id) {
                    sum += pence(body.value("amount").toDouble());
                }
            }
        }
        return sum;
    }

    QJsonObject shiftJson() const
    {
        QJsonArray list;
        for (const auto &[what, amount] : shiftExpenses) {
            list.append(QJsonObject { { "amount", amount / 100.0 }, { "description", what } });
        }
        const qint64 spent = serverExpenses();
        QJsonObject shift { { "id", "42" }, { "terminal_id", 12 }, { "opening_amount", 100.0 },
            { "start_time", "2026-01-05T09:07:00Z" },
            { "cash_drawer",
                QJsonObject { { "opening_float", 100.0 }, { "cash_sales", cashSales() / 100.0 },
                    { "cash_expenses", spent / 100.0 },
                    { "expected_cash_total", (10000 + cashSales() - spent) / 100.0 } } },
            { "expenses", list } };
        if (shiftEnded) {
            shift.insert("end_time", "2026-01-05T22:00:00Z");
        }
        return shift;
    }

    FakeResponse shiftAnswer() const
    {
        return FakeResponse::json(
            QJsonDocument(QJsonObject { { "success", true }, { "shift", shiftJson() } })
                .toJson(QJsonDocument::Compact));
    }

    // The back office's part of one request: books, answers, loses.
    void serve(const RecordedRequest &r)
    {
        if (r.path == kShifts || r.path == kShift) {
            serveShift(r);
            return;
        }
        ShopOrder *o = nullptr;
        for (ShopOrder &candidate : orders) {
            if (r.path == candidate.ordersPath() || r.path == candidate.paymentsPath()) {
                o = &candidate;
            }
        }
        if (!o) {
            m_run.trail().add(
                {}, QStringLiteral("%1 %2: not served").arg(QString::fromLatin1(r.method), r.path));
            return;
        }
        tick(*o);
        Sent sent;
        sent.method = r.method;
        sent.order = o->id;
        if (r.method == "GET" && r.path == o->ordersPath()) {
            if (readFails && m_run.dice().chance(0.25)) {
                m_run.use("money.read_fails");
                m_run.trail().add(
                    { o->id }, QStringLiteral("GET order %1: answered 503").arg(o->id));
                server.enqueue("GET", r.path, FakeResponse::json("{}", 503));
            } else {
                sent.dueAnswered = o->due();
                sent.success = true;
                m_run.trail().add({ o->id },
                    QStringLiteral("GET order %1: shows %2 due").arg(o->id, money(o->due())));
                server.enqueue("GET", r.path, orderAnswer(*o));
            }
            wire.push_back(sent);
            return;
        }
        if (r.method != "POST" || r.path != o->paymentsPath()) {
            m_run.trail().add(
                {}, QStringLiteral("%1 %2: not served").arg(QString::fromLatin1(r.method), r.path));
            return;
        }
        sent.key = r.header("Idempotency-Key");
        sent.body = payment_test::paymentBody(r);
        const QString keyText = QString::fromLatin1(sent.key.left(8));
        const QString bodyText = QStringLiteral("amount %1 tendered %2 change %3 method %4")
                                     .arg(sent.body.value("amount").toDouble())
                                     .arg(sent.body.value("tendered").toDouble())
                                     .arg(sent.body.value("change").toDouble())
                                     .arg(sent.body.value("payment_method_id").toInt());
        QString guestText;
        if (o->byItem && controller.splitByItem()) {
            const int guest = controller.currentSplitIndex();
            guestText = QStringLiteral(" for guest %1").arg(guest + 1);
            const auto [at, fresh] = o->guestOf.emplace(sent.key, guest);
            if (!fresh && at->second != guest) {
                o->guestMixups << QStringLiteral("request id %1 went out for guest %2, then for "
                                                 "guest %3")
                                      .arg(QString::fromLatin1(sent.key))
                                      .arg(at->second + 1)
                                      .arg(guest + 1);
            }
        }
        FakeResponse response = orderAnswer(*o);
        QString what;
        const qint64 room = roomFor(*o, sent.key);
        if (o->booked.contains(sent.key)) {
            what = QStringLiteral("already booked: answered as booked");
            sent.success = true;
        } else if (o->working.contains(sent.key)) {
            if (conflict) {
                response = FakeResponse::json(
                    R"({"errors":["A request with this key is in progress"]})", 409);
                what = QStringLiteral("still working on it: answered 409");
                m_run.use("money.conflict_in_progress");
            } else {
                o->roomWhenSent[sent.key] = room;
                book(*o, sent.key, o->working.at(sent.key).body);
                o->working.erase(sent.key);
                response = orderAnswer(*o);
                sent.success = true;
                what = QStringLiteral("finished the first: answered as booked");
            }
        } else {
            const FaultAnswer *fault = nullptr;
            // A split leg meets the faults only when the seed has them for legs.
            const bool faultsHere = o->legs == 1 || splitLegLost;
            if (!faultsOn.empty() && m_run.dice().chance(0.5) && !(seenKeys.contains(sent.key))
                && faultsHere) {
                fault = faultsOn.at(std::size_t(m_run.dice().between(0, int(faultsOn.size()) - 1)));
            }
            seenKeys.insert(sent.key);
            o->roomWhenSent[sent.key] = room;
            switch (fault ? fault->answer : Answer::books) {
            case Answer::books:
                book(*o, sent.key, sent.body);
                response = orderAnswer(*o);
                sent.success = true;
                what = QStringLiteral("booked");
                break;
            case Answer::booksLosesAnswer:
                book(*o, sent.key, sent.body);
                response = FakeResponse::cutOff();
                break;
            case Answer::losesRequest:
                response = FakeResponse::reset();
                break;
            case Answer::keepsWorking:
                o->working[sent.key] = { sent.body, m_run.dice().between(2, 7) };
                response = FakeResponse::cutOff();
                break;
            case Answer::errorAfter:
                book(*o, sent.key, sent.body);
                response = FakeResponse::json(R"({"errors":["Bad gateway"]})", 502);
                break;
            case Answer::errorBefore:
                response = FakeResponse::json(R"({"errors":["Unavailable"]})", 503);
                break;
            }
            if (fault) {
                m_run.use(fault->kind);
                if (o->legs > 1) {
                    m_run.use("money.split_leg_lost");
                }
                what = QLatin1String(fault->text);
            }
        }
        m_run.trail().add({ o->id, QString::fromLatin1(sent.key) },
            QStringLiteral("POST payment on %1 key %2 (%3)%4: %5")
                .arg(o->id, keyText, bodyText, guestText, what));
        server.enqueue("POST", r.path, response);
        if (sent.success) {
            sent.dueAnswered = o->due();
        }
        wire.push_back(sent);
    }

    void serveShift(const RecordedRequest &r)
    {
        const QString subject = QStringLiteral("shift");
        if (r.method == "GET") {
            // Mostly the reads after an end that may have been made; now and then the reads the
            // end of the shift makes before anything is sent (its count, its Z read).
            if (statusReadFails && (ending || endMayHaveHappened)
                && m_run.dice().chance(endMayHaveHappened ? 0.6 : 0.2)) {
                m_run.use("money.shift_status_read_fails");
                shiftReadRefused = true;
                m_run.trail().add({ subject }, QStringLiteral("GET shifts: answered 503"));
                server.enqueue("GET", r.path, FakeResponse::json("{}", 503));
                return;
            }
            QJsonArray open;
            if (!shiftEnded) {
                open.append(shiftJson());
            }
            m_run.trail().add({ subject },
                QStringLiteral("GET shifts: %1")
                    .arg(shiftEnded ? QStringLiteral("no open shift")
                                    : QStringLiteral("shift 42, %1 of expenses")
                                          .arg(money(serverExpenses()))));
            server.enqueue("GET", r.path,
                FakeResponse::json(
                    QJsonDocument(QJsonObject { { "success", true }, { "shifts", open } })
                        .toJson(QJsonDocument::Compact)));
            return;
        }
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (shiftEnded) {
            m_run.trail().add({ subject }, QStringLiteral("PATCH shift 42: already closed (422)"));
            server.enqueue("PATCH", r.path,
                FakeResponse::json(
                    R"({"success": false, "messages": "Shift is already closed"})", 422));
            return;
        }
        if (body.contains("closing_amount")) {
            const FaultAnswer *fault = nullptr;
            if (!endFaults.empty() && m_run.dice().chance(0.7)) {
                fault
                    = endFaults.at(std::size_t(m_run.dice().between(0, int(endFaults.size()) - 1)));
                m_run.use(fault->kind);
            }
            shiftEnded = true;
            endMayHaveHappened = fault != nullptr;
            m_run.trail().add({ subject },
                QStringLiteral("PATCH shift 42: the back office %1")
                    .arg(fault ? QLatin1String(fault->text) : QLatin1String("ends the shift")));
            server.enqueue("PATCH", r.path,
                !fault ? shiftAnswer()
                    : fault->answer == Answer::errorAfter
                    ? FakeResponse::json(R"({"success": false, "messages": "Gateway"})", 502)
                    : FakeResponse::cutOff());
            return;
        }
        const QJsonObject expense = body.value("expenses_attributes").toArray().at(0).toObject();
        const QString key = QString::fromLatin1(r.header("Idempotency-Key"));
        const QString what = expense.value("description").toString();
        const qint64 amount = pence(expense.value("amount").toDouble());
        lastExpenseUnheard = false;
        if (expenseBookings.contains(key)) {
            m_run.trail().add({ subject },
                QStringLiteral("PATCH expense %1 %2 key %3: already booked")
                    .arg(what, money(amount), key.left(8)));
            server.enqueue("PATCH", r.path, shiftAnswer());
            return;
        }
        const FaultAnswer *fault = nullptr;
        if (!expenseFaults.empty() && m_run.dice().chance(0.5)) {
            fault = expenseFaults.at(
                std::size_t(m_run.dice().between(0, int(expenseFaults.size()) - 1)));
            m_run.use(fault->kind);
        }
        const bool books = !fault || fault->answer != Answer::errorBefore;
        if (books) {
            ++expenseBookings[key];
            shiftExpenses.push_back({ what, amount });
            bookedExpenses.push_back(what);
        }
        lastExpenseUnheard = fault && books;
        m_run.trail().add({ subject },
            QStringLiteral("PATCH expense %1 %2 key %3: the back office %4 (%5 of expenses)")
                .arg(what, money(amount), key.left(8),
                    fault ? QLatin1String(fault->text) : QLatin1String("books it"),
                    money(serverExpenses())));
        FakeResponse response = shiftAnswer();
        if (fault && fault->answer == Answer::booksLosesAnswer) {
            response = FakeResponse::cutOff();
        } else if (fault && fault->answer == Answer::errorAfter) {
            response = FakeResponse::json(R"({"success": false, "messages": "Bad gateway"})", 502);
        } else if (fault) {
            response = FakeResponse::json(R"({"success": false, "messages": "Unavailable"})", 503);
        }
        server.enqueue("PATCH", r.path, response);
    }

    // What is left on the order for a payment under `key` arriving now: the balance, less what
    // this till's other requests the back office still works on will book.
    static qint64 roomFor(const ShopOrder &o, const QByteArray &key)
    {
        qint64 room = o.due();
        for (const auto &[other, work] : o.working) {
            if (other != key) {
                room -= pence(work.body.value("amount").toDouble());
            }
        }
        return room;
    }

    // A request the back office kept working on is booked after a few more requests.
    void tick(ShopOrder &o)
    {
        for (auto it = o.working.begin(); it != o.working.end();) {
            if (--it->second.requestsLeft <= 0) {
                book(o, it->first, it->second.body);
                it = o.working.erase(it);
            } else {
                ++it;
            }
        }
    }

    void book(ShopOrder &o, const QByteArray &key, const QJsonObject &body)
    {
        o.booked[key] = body;
        o.bookedInOrder.push_back(key);
        m_run.trail().add({ o.id, QString::fromLatin1(key) },
            QStringLiteral("the back office books %1 on order %2 under key %3 (%4 paid of %5)")
                .arg(money(pence(body.value("amount").toDouble())), o.id,
                    QString::fromLatin1(key.left(8)), money(o.paid()), money(o.total)));
    }

    // The order as the back office shows it: its balance, and a leg for each payment it booked
    // (another till's among them).
    FakeResponse orderAnswer(const ShopOrder &o) const
    {
        std::vector<payment_test::Leg> legs;
        for (const auto &[key, body] : o.booked) {
            legs.push_back({ QString::fromLatin1(key), body.value("amount").toDouble(),
                body.value("payment_method_id").toInt() == payment_test::kCash.id,
                body.value("tendered").toDouble(), body.value("change").toDouble() });
        }
        if (o.elsewhere > 0) {
            legs.push_back({ QStringLiteral("other-till"), o.elsewhere / 100.0, false, 0, 0 });
        }
        QJsonObject document = QJsonDocument::fromJson(
            payment_test::orderJsonWithLegs(o.total / 100.0, o.due() / 100.0, legs))
                                   .object();
        QJsonObject data = document.value("data").toObject();
        data.insert("id", o.id);
        if (!o.lines.empty()) {
            QJsonArray linkage;
            QJsonArray included = document.value("included").toArray();
            for (const ShopLine &line : o.lines) {
                linkage.append(QJsonObject { { "id", line.id }, { "type", "cart_item" } });
                included.append(QJsonObject { { "id", line.id }, { "type", "cart_item" },
                    { "attributes",
                        QJsonObject { { "name", QStringLiteral("Dish ") + line.id },
                            { "quantity", line.quantity },
                            { "price_total", QString::number(line.total / 100.0, 'f', 2) } } },
                    { "relationships",
                        QJsonObject {
                            { "order_products", QJsonObject { { "data", QJsonArray() } } },
                            { "deal", QJsonObject { { "data", QJsonValue() } } } } } });
            }
            QJsonObject relationships = data.value("relationships").toObject();
            relationships.insert("cart_items", QJsonObject { { "data", linkage } });
            data.insert("relationships", relationships);
            document.insert("included", included);
        }
        QJsonObject attributes = data.value("attributes").toObject();
        attributes.insert("order_id", o.id.toInt());
        data.insert("attributes", attributes);
        document.insert("data", data);
        return FakeResponse::json(QJsonDocument(document).toJson(QJsonDocument::Compact));
    }

    // The program's own notices, over the fixture's hooks.
    faults::StaffNotices m_notices { [this](const QString &m) {
        errorToasts << m;
        m_run.trail().add({}, QStringLiteral("error notice: ") + m);
    } };
    ShopPaymentUi shopUi;
    ShopOrder *current = nullptr;
    Expense *currentExpense = nullptr;
    bool changeKeyed = false;
    bool switchTender = false;
    bool cardAfterLostCash = false;
    bool splitLegLost = false;
    bool conflict = false;
    bool reopen = false;
    bool restart = false;
    bool readFails = false;
    bool elsewhereOn = false;
    bool discountOn = false;
    bool refuseWrites = false;
    bool itemsMoved = false;
    // The unit staff tap in the split by item they open again, and the guest tapping it.
    std::optional<std::pair<QString, int>> movedItem;
    bool xReadAfterExpense = false;
    bool statusReadFails = false;
    bool cashNow = true;
    bool ending = false;
    bool endMayHaveHappened = false;
    bool shiftReadRefused = false; // a read of the shift was answered 503 at the end
    bool lastExpenseUnheard = false;
    qint64 shownDue = 0;
    MinorUnits keyedFor = -1;
    std::size_t completedBefore = 0;
    int step = 0;
    std::vector<const FaultAnswer *> faultsOn;
    std::vector<const FaultAnswer *> expenseFaults;
    std::vector<const FaultAnswer *> endFaults;
    std::set<QByteArray> seenKeys;

public:
    QStringList bookedExpenses; // descriptions, in the order the back office booked them
};

// The orders' request ids the back office booked in the end, for a trail.
QStringList keysOf(const ShopOrder &o)
{
    QStringList keys { o.id };
    for (const auto &[key, body] : o.bookedInTheEnd()) {
        keys << QString::fromLatin1(key);
    }
    return keys;
}

const faults::Invariants<MoneyWorld> &invariants()
{
    static const auto kInvariants
        = faults::Invariants<MoneyWorld>()
              .add("one_request_id_one_body",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      std::map<QByteArray, QJsonObject> first;
                      for (const Sent &s : w.wire) {
                          if (s.key.isEmpty()) {
                              continue;
                          }
                          const auto [at, fresh] = first.emplace(s.key, s.body);
                          if (!fresh && at->second != s.body) {
                              out.push_back({ name, { QString::fromLatin1(s.key) },
                                  QStringLiteral("request id %1 was sent with two bodies")
                                      .arg(QString::fromLatin1(s.key)) });
                              return;
                          }
                      }
                  })
              .add("no_second_payment_without_fresh_read",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      // After a payment whose outcome the till did not hear, another request id
                      // goes out on that order only after a read of it.
                      for (const ShopOrder &o : w.orders) {
                          std::optional<std::size_t> unknownAt;
                          QByteArray unknownKey;
                          bool readSince = false;
                          for (std::size_t i = 0; i < w.wire.size(); ++i) {
                              const Sent &s = w.wire[i];
                              if (s.order != o.id) {
                                  continue;
                              }
                              if (s.method == "GET") {
                                  readSince = readSince || (s.success && unknownAt.has_value());
                                  continue;
                              }
                              if (unknownAt && s.key != unknownKey && !readSince) {
                                  out.push_back({ name,
                                      { QString::fromLatin1(unknownKey),
                                          QString::fromLatin1(s.key) },
                                      QStringLiteral("a payment on %1 under request id %2 went out "
                                                     "after %3's answer was not heard, with no "
                                                     "read of the order between")
                                          .arg(o.id, QString::fromLatin1(s.key),
                                              QString::fromLatin1(unknownKey)) });
                                  return;
                              }
                              if (s.success) {
                                  unknownAt.reset();
                              } else if (!unknownAt || s.key != unknownKey) {
                                  unknownAt = i;
                                  unknownKey = s.key;
                              }
                              readSince = false;
                          }
                      }
                  })
              .add("never_paid_twice",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      // The money booked on an order is what staff took for it, unless they
                      // took it anyway after a warning. An order booked over its total by
                      // another till, which took money while this till's payment was on its
                      // way, is not paid twice by this till: each of its payments then fitted
                      // what was left when it was sent. This till paid twice when its own
                      // payments come to more than the order, when one of them went out for
                      // more than was left beside its others still being worked on, or when it
                      // let a discount be given while a payment's outcome was unknown.
                      for (const ShopOrder &o : w.orders) {
                          const qint64 paid = o.paidInTheEnd();
                          bool twice = paid - o.elsewhere > o.total || o.discountedWhileUnknown;
                          for (const auto &[key, body] : o.bookedInTheEnd()) {
                              const auto room = o.roomWhenSent.find(key);
                              twice = twice
                                  || (room != o.roomWhenSent.end()
                                      && pence(body.value("amount").toDouble()) > room->second);
                          }
                          if (paid > o.total && twice && !w.takenAnywayAfterAWarning(o)) {
                              out.push_back({ name, keysOf(o),
                                  QStringLiteral("the back office books %1 on order %2 of %3%4")
                                      .arg(money(paid), o.id, money(o.total),
                                          o.elsewhere ? QStringLiteral(" (%1 of it by another "
                                                                       "till)")
                                                            .arg(money(o.elsewhere))
                                                      : QString()) });
                              return;
                          }
                      }
                  })
              .add("each_guest_pays_their_items_once",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      // An order split by item is paid guest by guest: each request id pays one
                      // guest, no guest's items are paid twice, each guest's leg is what their
                      // items come to (while nothing else moved the balance), and an order its
                      // guests' legs alone settled had every guest pay.
                      for (const ShopOrder &o : w.orders) {
                          if (!o.byItem) {
                              continue;
                          }
                          if (!o.guestMixups.empty()) {
                              out.push_back({ name, keysOf(o), o.guestMixups.front() });
                              return;
                          }
                          if (w.takenAnywayAfterAWarning(o)) {
                              continue;
                          }
                          std::map<int, QByteArray> paidBy;
                          bool onlyGuests = true;
                          for (const auto &[key, body] : o.bookedInTheEnd()) {
                              const auto guest = o.guestOf.find(key);
                              if (guest == o.guestOf.end()) {
                                  onlyGuests = false;
                                  continue;
                              }
                              const auto [at, fresh] = paidBy.emplace(guest->second, key);
                              if (!fresh) {
                                  out.push_back({ name, keysOf(o),
                                      QStringLiteral("guest %1's items on order %2 were paid "
                                                     "twice, under %3 and %4")
                                          .arg(guest->second + 1)
                                          .arg(o.id, QString::fromLatin1(at->second),
                                              QString::fromLatin1(key)) });
                                  return;
                              }
                              const qint64 amount = pence(body.value("amount").toDouble());
                              const std::size_t g = std::size_t(guest->second);
                              if (o.elsewhere == 0 && o.discount == 0 && g < o.guestParts.size()
                                  && std::abs(amount - o.guestParts[g]) > o.legs) {
                                  out.push_back({ name, keysOf(o),
                                      QStringLiteral("guest %1 on order %2 paid %3; their items "
                                                     "come to %4")
                                          .arg(guest->second + 1)
                                          .arg(o.id, money(amount), money(o.guestParts[g])) });
                                  return;
                              }
                          }
                          if (o.due() == 0 && o.elsewhere == 0 && onlyGuests
                              && int(paidBy.size()) < o.legs) {
                              out.push_back({ name, keysOf(o),
                                  QStringLiteral("order %1 is settled by %2 of its %3 guests' "
                                                 "legs")
                                      .arg(o.id)
                                      .arg(paidBy.size())
                                      .arg(o.legs) });
                              return;
                          }
                      }
                  })
              .add("screen_shows_what_was_booked",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      for (const ShopOrder &o : w.orders) {
                          if (!o.completion) {
                              // Paid, and the till heard so (an answer or a read showing nothing
                              // due), yet it never completed. A till whose every read failed
                              // cannot know, and says so at each press; an answer to an earlier
                              // leg says nothing of the last.
                              const bool heardPaid
                                  = std::any_of(w.wire.begin(), w.wire.end(), [&o](const Sent &s) {
                                        return s.order == o.id && s.success && s.dueAnswered == 0;
                                    });
                              if (o.due() == 0 && heardPaid) {
                                  out.push_back({ name, { o.id },
                                      QStringLiteral("order %1 is paid but the till never "
                                                     "completed the payment")
                                          .arg(o.id) });
                                  return;
                              }
                              continue;
                          }
                          const auto bookedInTheEnd = o.bookedInTheEnd();
                          const bool leftBooked
                              = std::any_of(bookedInTheEnd.begin(), bookedInTheEnd.end(),
                                  [&](const auto &kv) { return w.leftAfterAWarning(o, kv.first); });
                          if (w.takenAnywayAfterAWarning(o) || o.partPaidShowing || leftBooked) {
                              // Two payments booked by staff's choice, or one they left after a
                              // warning booked after all (the till no longer holds it, so the
                              // order reads settled elsewhere); or a showing that took only the
                              // rest: no one figure is right.
                              if (o.due() != 0) {
                                  out.push_back({ name, keysOf(o),
                                      QStringLiteral("the screen completed order %1 with %2 "
                                                     "still due")
                                          .arg(o.id, money(o.due())) });
                                  return;
                              }
                              continue;
                          }
                          // What was booked, and the change of the leg that completed it
                          // handed back on top.
                          const PaymentCompletion &c = w.completions[*o.completion];
                          qint64 tendered = o.elsewhere;
                          for (const auto &[key, body] : o.booked) {
                              tendered += pence(body.value("amount").toDouble());
                          }
                          if (!o.bookedInOrder.empty()) {
                              tendered += pence(
                                  o.booked.at(o.bookedInOrder.back()).value("change").toDouble());
                          }
                          // Another till took part of the order while it was on this screen: a
                          // single payment then completes with what it booked itself (as on a
                          // screen opened on a part-paid order), its change on top; split legs
                          // complete with the order's total and the last leg's change, even when
                          // the other till's money came while a leg was on its way and the order
                          // is booked over its total.
                          const bool wholeOrder = o.elsewhere > 0 && c.totalPence == o.total
                              && !o.bookedInOrder.empty()
                              && c.tenderedPence
                                  == o.total
                                      + pence(o.booked.at(o.bookedInOrder.back())
                                                  .value("change")
                                                  .toDouble());
                          const bool ownPayment = o.elsewhere > 0
                              && std::any_of(
                                  o.booked.begin(), o.booked.end(), [&c](const auto &kv) {
                                      const qint64 amount
                                          = pence(kv.second.value("amount").toDouble());
                                      return c.totalPence == amount
                                          && c.tenderedPence
                                          == amount + pence(kv.second.value("change").toDouble());
                                  });
                          if (o.due() != 0
                              || ((c.totalPence != o.total || c.tenderedPence != tendered)
                                  && !ownPayment && !wholeOrder)) {
                              out.push_back({ name, keysOf(o),
                                  QStringLiteral("the screen completed order %1 with total %2 "
                                                 "tendered %3; the back office booked tendered "
                                                 "%4 on a total of %5, %6 still due")
                                      .arg(o.id, money(c.totalPence), money(c.tenderedPence),
                                          money(tendered), money(o.total), money(o.due())) });
                              return;
                          }
                      }
                  })
              .add("drawer_opens_for_every_cash_leg",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      // Every cash leg the till counted as taken opens the drawer, and its change
                      // is shown: a leg before the last in the status line, the last in the
                      // completion.
                      for (const ShopOrder &o : w.orders) {
                          if (!o.completion || o.paidInTheEnd() > o.total) {
                              continue;
                          }
                          int cashLegs = 0;
                          for (const QByteArray &key : o.bookedInOrder) {
                              const QJsonObject &body = o.booked.at(key);
                              if (body.value("payment_method_id").toInt()
                                  != payment_test::kCash.id) {
                                  continue;
                              }
                              if (w.leftAfterAWarning(o, key)) {
                                  continue;
                              }
                              ++cashLegs;
                              const qint64 change = pence(body.value("change").toDouble());
                              const bool last = key == o.bookedInOrder.back();
                              const QString said
                                  = QStringLiteral("Change due %1").arg(money(change));
                              if (o.legs > 1 && !last && change > 0
                                  && !std::any_of(o.shown.begin(), o.shown.end(),
                                      [&said](const QString &s) { return s.contains(said); })) {
                                  out.push_back({ name, { o.id, QString::fromLatin1(key) },
                                      QStringLiteral("a cash leg of order %1 with %2 change was "
                                                     "taken and staff never read \"%3\"")
                                          .arg(o.id, money(change), said) });
                                  return;
                              }
                          }
                          if (o.pulses < cashLegs) {
                              out.push_back({ name, keysOf(o),
                                  QStringLiteral("order %1 was paid with %2 cash legs and the "
                                                 "drawer opened %3 times")
                                      .arg(o.id)
                                      .arg(cashLegs)
                                      .arg(o.pulses) });
                              return;
                          }
                      }
                  })
              .add("unknown_outcome_told_as_unknown",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      // A call that may have booked money is never told as a plain failure to
                      // try again, nor with the back office's bare error text.
                      for (const Told &t : w.told) {
                          if (!t.outcomeUnknown) {
                              continue;
                          }
                          bool bare = !t.attemptKept
                              && t.text.contains(QLatin1String("Please try again"));
                          for (const char *text : kServerTexts) {
                              bare = bare || t.text.endsWith(QLatin1String(text));
                          }
                          if (bare) {
                              out.push_back({ name, { t.order },
                                  QStringLiteral("a call on %1 that may have booked was told "
                                                 "as: %2")
                                      .arg(t.order, t.text) });
                              return;
                          }
                      }
                  })
              .add("every_expense_booked_once",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      for (const Expense &e : w.expenses) {
                          const auto times = std::count(
                              w.bookedExpenses.begin(), w.bookedExpenses.end(), e.description);
                          if (times > 1 || (e.toldAdded && times == 0)) {
                              out.push_back({ name, { QStringLiteral("shift") },
                                  QStringLiteral("the expense %1 %2 is booked %3 times%4")
                                      .arg(e.description, money(e.amount))
                                      .arg(times)
                                      .arg(e.toldAdded ? QStringLiteral(", and staff read "
                                                                        "\"Expense added\"")
                                                       : QString()) });
                              return;
                          }
                      }
                  })
              .add("reads_show_the_servers_shift",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      for (const MoneyWorld::Read &r : w.reads) {
                          if (r.printed != r.server) {
                              out.push_back({ name, { QStringLiteral("shift") },
                                  QStringLiteral("%1 holds %2 of expenses; the back office's "
                                                 "shift held %3")
                                      .arg(QLatin1String(r.what), money(r.printed),
                                          money(r.server)) });
                              return;
                          }
                      }
                  })
              .add("shift_ends_with_the_server",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      if (w.shiftEnded && !w.tillEnded) {
                          out.push_back({ name, { QStringLiteral("shift") },
                              QStringLiteral("the back office ended the shift and the till "
                                             "never did") });
                      }
                  })
              .add("every_failure_reaches_staff",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      for (const ShopOrder &o : w.orders) {
                          if (!o.unheard.empty()) {
                              out.push_back({ name, { o.id },
                                  QStringLiteral("press %1 on order %2 ended without a word to "
                                                 "staff")
                                      .arg(o.unheard.front())
                                      .arg(o.id) });
                              return;
                          }
                      }
                      if (!w.unheardShift.empty()) {
                          out.push_back({ name, { QStringLiteral("shift") },
                              QStringLiteral("a step on the reads screen ended without a word "
                                             "to staff") });
                      }
                  });
    return kInvariants;
}

// The first 60 seeds, and the seeds kept when the world held one order paid in one payment: 4
// (another tender after an unknown outcome), 56 and 90 (a retry of cash with change), 40 and 298
// (a 409 while the back office still works on the payment), 1303 (a card sent unwarned after a
// 409 to the cash retry), 9987 and 11267 (one of a lost cash and a lost card booked late:
// completed as the other), 1049, 1262 and 1756 (a payment taken anyway after a warning). The
// evening's world throws its dice differently, so these now play other runs of the same kinds.
// Kept from the evening's world: 22, 25, 28, 29 and 97 (a single payment completed after another
// till took part of the order), 88, 106, 119, 124 and 139 (expenses whose answers were lost, then
// the end of the shift), 68 and 290 (a cash leg found booked, or left after a warning, once staff
// moved to card), 121 and 189 (a split leg booked as staff confirmed again after the warning),
// 125 and 164 (an order booked over its total by another till while this till's payment was on
// its way), 1371, 3954 and 4003 (split legs settled while another till took money), 3962 (a split
// order whose last leg stayed unknown) and 76 (every read of the shift refused after its end);
// 18150 (a retry answered 409 again, then another till took part: the next Confirm paid the rest
// under a new request id without a word). Kept from the orders split by item: 13580 and 19260 (a
// guest's cash leg lost while the preferences refused writes, the till restarted without the plan:
// the leg found in the single payment that followed never told its change) and 11387 (the same
// with a card leg, the rest then paid in one payment).
const std::vector<std::uint64_t> kFixedSeeds = faults::firstSeeds(60,
    { 4, 22, 25, 28, 29, 40, 56, 68, 76, 88, 90, 97, 106, 119, 121, 124, 125, 139, 164, 189, 290,
        298, 1049, 1262, 1303, 1371, 1756, 3954, 3962, 4003, 9987, 11267, 11387, 13580, 18150,
        19260 });

TEST(FaultSuite, Money)
{
    const faults::MemoryFolders folders;
    faults::runWorlds<MoneyWorld>("money", kFixedSeeds, invariants());
}

} // namespace money_faults
