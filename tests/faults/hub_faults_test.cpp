// The order hub domain of the fault suite: staff work orders from the hub (send to the kitchen,
// mark ready, collected, assign a driver, refund) while the seed decides what the back office
// does with each change (makes it; refuses it; fails before or after making it; makes it and
// answers 409; loses the answer, having made it or making it later; answers only after the hub's
// limit, making it or not). The kitchen printer is a fake on 127.0.0.1 behind the real print
// manager, and the order engine runs beside the hub on a till whose kitchen switches
// (kitchen_auto_print, auto_fire_web_orders) are on or off.
#include "fault_schedule.h"
#include "staff_notices.h"

#include "hub_documents.h"
#include "manual_clock.h"
#include "order_cache_fixture.h"
#include "recording_order_hub_ui.h"
#include "transport_fixture.h"

#include "order_processor.h"
#include "pages/order_hub/model/order_hub_page_state.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/terminal_details.h"
#include "server/dto/user.h"
#include "shared/new_order_controller.h"
#include "utils/completion_signal.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace hub_faults {

using faults::Schedule;
using faults::Violations;
using hub_documents::HubOrder;
using hub_documents::HubPayment;
using order_cache_test::kOrdersPath;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;

const QString kFilters = QStringLiteral("/api/v3/order_statuses_filters");
// The address the till's configuration holds for the kitchen printer. The constructor routes it to
// the port of the fake station, so the print path works with an ordinary station address.
const QString kStationIp = QStringLiteral("10.7.0.1");
// The hub's limit for a status change in the runs whose answers come late.
constexpr std::chrono::milliseconds kShortLimit { 50 };

// What staff do with an order in the hub, and the status the order starts in and goes to.
enum class Action { kitchen, ready, collected, assign, refund };

// The text takes the order number in its %1, for the trail and for the violation messages. The
// from and to columns give an order its starting document and also serve nextOf() as the table of
// status changes.
struct ActionRow
{
    Action action;
    const char *text;
    const char *from;
    const char *to; // none: the status stays (a refund)
};

// Position matters here: the constructor takes row 0 for the kitchen advances and throws 1 to 4
// for the other actions. A new row goes at the end and needs that upper bound raised, and a row
// put in between changes what kept seeds play. No two rows may share a from status, since nextOf()
// takes the first match.
const ActionRow kActions[] = {
    { Action::kitchen, "advance %1 to the kitchen", "pending", "inkitchen" },
    { Action::ready, "mark %1 ready", "inkitchen", "readytocollect" },
    { Action::collected, "mark %1 collected", "readytocollect", "collected" },
    { Action::assign, "assign a driver to %1", "readytodispatch", "ontheway" },
    { Action::refund, "refund %1", "collected", nullptr },
};

// What the back office does with the change.
enum class Answer {
    // The values double as row indexes of kAnswers: the constructor compares a row's index with
    // lateRefuses to choose which stream of dice decides it. Both lists must keep the same order,
    // and a new way belongs at the end of both.
    moves,
    refuses,
    failsBefore,
    failsAfter,
    lateMoves,
    lateRefuses,
    lostApplied,
    lostAppliedLater,
    conflictAfter,
};

// The kind is the name under which the schedule throws for this way and reports it. The text
// completes "the back office ..." in the trail and in violation messages, so it has to read as a
// verb phrase.
struct FaultAnswer
{
    Answer answer;
    const char *kind; // none: the sound answer
    const char *text;
    const char *said; // the back office's error text, for an answer that carries one
};

// Adding a way is a row here and a case in answerTo().
const FaultAnswer kAnswers[] = {
    { Answer::moves, nullptr, "makes the change", nullptr },
    { Answer::refuses, "hub.refused_advance", "refuses it (422)", "Refused" },
    { Answer::failsBefore, "hub.error_before_moving", "answers 500 without making it",
        "Internal error" },
    { Answer::failsAfter, "hub.error_after_moving", "makes it, then answers 502", "Bad gateway" },
    { Answer::lateMoves, "hub.late_kitchen_advance",
        "answers only after the hub's limit, and makes it", nullptr },
    { Answer::lateRefuses, "hub.late_refusal", "answers only after the hub's limit, refusing it",
        "Refused" },
    { Answer::lostApplied, "hub.lost_answer_applied", "makes it and loses the answer", nullptr },
    { Answer::lostAppliedLater, "hub.lost_answer_applied_late",
        "loses the answer and makes the change only after the hub has read the order", nullptr },
    { Answer::conflictAfter, "hub.conflict_after_applying", "makes it, then answers 409",
        "Conflict" },
};

// Judged from what the hub can know, not from what the back office did. A 500 given before the
// change counts too, because the answer alone does not tell the hub whether the change was made.
bool mayHaveHappened(Answer a)
{
    return a != Answer::moves && a != Answer::refuses;
}

// The back office and the hub's state, from the order hub's own fixture.
class HubSide final : public order_cache_test::OrderCacheFixture
{
public:
    // GoogleTest leaves TestBody() pure virtual. The empty override makes the fixture a concrete
    // class, so that HubWorld can hold it as a plain member instead of being run by the framework.
    void TestBody() override { }
    using order_cache_test::OrderCacheFixture::cache;
    using order_cache_test::OrderCacheFixture::client;
    using order_cache_test::OrderCacheFixture::orders;
    using order_cache_test::OrderCacheFixture::server;
};

// The kitchen printer behind the real printer service.
class PrintSide final : public TransportTest
{
public:
    // No test runner drives this object, so the constructor and destructor make the SetUp() and
    // TearDown() calls that GoogleTest would otherwise make around a test.
    PrintSide() { TransportTest::SetUp(); }
    ~PrintSide() override { TransportTest::TearDown(); }
    void TestBody() override { }
    using TransportTest::config;
    using TransportTest::makeService;
    using TransportTest::prefs;
    using TransportTest::Route;
    using TransportTest::routes;
};

// One order staff work in the hub, and what became of it.
struct Worked
{
    // The order as it stood when the run began. It is not changed afterwards: the present status
    // is kept in serverStatus, the refunds in refundsBooked, and asServed() puts the three
    // together.
    HubOrder order;
    const ActionRow *action = nullptr;
    const FaultAnswer *answer = nullptr;
    // Sampled as soon as the action's task has ended, before a held answer is let go, so a hub
    // that stays locked until the late answer arrives is caught.
    bool busyAfter = false;
    bool told = false;
    // Stays true for an answer that is not late, so staff_hear_within_the_limit judges only the
    // orders that had an answer held back.
    bool heardInTime = true; // something was said within the hub's limit (late answers)
    // Holds toasts without their "toast: " prefix and also the notices, which keep their "error: "
    // prefix. The wording check therefore covers both ways of telling staff.
    QStringList toasts;
    int refundsBooked = 0;
    int refundReceipts = 0;
    qint64 refunded = 0; // pence given back
};

// Lives for one seed. The constructor draws the orders and wires the back office, the printer and
// the engine; run() then works the orders one after another, and the invariants read the public
// members once it has returned. Requests come back in through serve(), which answers from
// serverStatus and the way drawn for each order.
class HubWorld
{
public:
    // The order of the throws is part of what a seed means. Adding, removing or moving a throw in
    // either stream changes what the later throws of that stream decide, and a kept seed would
    // then play another run.
    explicit HubWorld(Schedule &run)
        : m_run(run)
    {
        // The kitchen advances and the first ways are thrown with the seed's dice as they
        // always were, so that a kept seed plays the run it was kept for; what came later (the
        // other actions and ways, the switches, Complete all) with its second stream.
        const int count = run.dice().between(1, 4);
        // The sound answer is put in without a throw, so the list has at least one way even when
        // every fault kind is off or left out.
        std::vector<const FaultAnswer *> ways { &kAnswers[0] };
        for (std::size_t i = 1; i < std::size(kAnswers); ++i) {
            const bool first = i <= std::size_t(Answer::lateRefuses);
            // Rows 1 to 5, refuses to lateRefuses, throw the seed's first stream; rows 6 to 8
            // throw the second. Each row throws exactly once, whether or not its kind is then
            // taken.
            if (first ? run.has(kAnswers[i].kind, 0.4) : run.hasBeside(kAnswers[i].kind, 0.4)) {
                ways.push_back(&kAnswers[i]);
            }
        }
        // The actions beyond the kitchen advance, on orders of their own.
        const bool otherActions = run.hasBeside("hub.other_actions", 0.6);
        // These two are thrown even when otherActions came out false, so the throws that follow
        // keep their place in the second stream.
        const bool lateAssign = run.hasBeside("hub.late_driver_assignment", 0.5);
        const bool refundLost = run.hasBeside("hub.refund_answer_lost", 0.5);
        switchesOn = run.sideDice().chance(0.5);
        completeAll = run.hasBeside("hub.complete_all", 0.3);
        const int others = otherActions ? run.sideDice().between(1, 3) : 0;
        m_run.trail().add({},
            QStringLiteral("the till's kitchen switches are %1")
                .arg(switchesOn ? QStringLiteral("on") : QStringLiteral("off")));
        // With count 2 and others 1, orders 701 and 702 are kitchen advances drawn from the first
        // stream, and 703 is another action drawn wholly from the second.
        for (int n = 1; n <= count + others; ++n) {
            faults::Dice &dice = n <= count ? run.dice() : run.sideDice();
            Worked w;
            w.action = &kActions[n <= count ? 0 : run.sideDice().between(1, 4)];
            HubOrder &o = w.order;
            o.id = std::to_string(700 + n);
            // The number is what tickets() searches for in the printed bytes. With at most seven
            // orders, the numbers 8000001 to 8000007 have equal length and none is contained in
            // another.
            o.number = 8000000 + n;
            o.status = w.action->from;
            if (w.action->to) {
                o.nextStatus = w.action->to;
            }
            // Thrown for each order, even where the lines below overwrite the result with "paid",
            // so the number of throws does not depend on the action.
            o.payment = dice.chance(0.5) ? "paid" : "unpaid";
            o.kitchenPrinter = "kp-1";
            if (w.action->action == Action::assign) {
                o.type = "delivery";
                o.currentStatus = "readytodispatch";
                o.payment = "paid";
            }
            if (w.action->action == Action::collected || w.action->action == Action::refund) {
                o.payment = "paid"; // no payment dialog before the change
            }
            // The same £12.50 appears as 12.5 here and in asServed(), and as 1250 pence in the
            // refund choice, refundAnswer() and the refund invariant. They have to change
            // together.
            if (w.action->action == Action::refund) {
                o.total = 12.5;
                o.payments = { HubPayment { .id = "1", .amount = 12.5 } };
            }
            if (w.action->action != Action::kitchen) {
                m_run.use("hub.other_actions");
            }
            // The ways the back office has with this action.
            std::vector<const FaultAnswer *> here;
            // Refunds go through refundAnswer(), which knows only the sound way and a lost answer,
            // so the other ways are dropped for them. A driver assignment gets the late ways only
            // when lateAssign was drawn. The sound row passes for every action, which keeps the
            // list from being empty and the throw below in range.
            for (const FaultAnswer *a : ways) {
                const bool late
                    = a->answer == Answer::lateMoves || a->answer == Answer::lateRefuses;
                if (w.action->action == Action::refund) {
                    if (a->answer == Answer::moves
                        || (refundLost && a->answer == Answer::lostApplied)) {
                        here.push_back(a);
                    }
                } else if (w.action->action != Action::assign || !late || lateAssign) {
                    here.push_back(a);
                }
            }
            w.answer = here.at(std::size_t(dice.between(0, int(here.size()) - 1)));
            // Only a way that an order really got is noted. A kind that was drawn but fell to no
            // order did not shape the run and stays out of the report.
            if (w.answer->kind) {
                run.use(w.answer->kind);
            }
            if (w.action->action == Action::assign
                && (w.answer->answer == Answer::lateMoves
                    || w.answer->answer == Answer::lateRefuses)) {
                run.use("hub.late_driver_assignment");
            }
            if (w.action->action == Action::refund && w.answer->answer == Answer::lostApplied) {
                run.use("hub.refund_answer_lost");
            }
            serverStatus[o.id] = o.status;
            // The vector grows only in this loop. Later, current, bulkPuts and heldFor hold
            // pointers to its elements, which would dangle if an order were added or removed
            // during the run.
            worked.push_back(w);
        }
        printSide.prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(kStationIp), 42);
        printSide.routes.insert(kStationIp, PrintSide::Route { station.port(), 0 });
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->storeId = QStringLiteral("S1");
        terminal->apiKey = QStringLiteral("key");
        terminal->kitchen = true;
        // Both engine switches follow the one throw, so a run has the two on or the two off. The
        // kitchen invariant expects the same number of tickets either way.
        terminal->kitchenAutoPrint = switchesOn;
        terminal->autoFireWebOrders = switchesOn;
        awaitTask(printSide.config->registerTerminal(terminal));
        // The name has to match the kitchenPrinter given to every order above, since it ties an
        // order's ticket to the station address.
        awaitTask(printSide.config->setKitchenPrinterIp(QStringLiteral("kp-1"), kStationIp));
        records = std::make_shared<TrackReceiptsController>(printSide.prefs);
        records->onInit();
        // The print manager is handed these records next, so loading is finished first and does
        // not run alongside the first print.
        waitUntil([this] { return records->loaded(); });
        printer = printSide.makeService();
        // The provider holds its own shared pointer instead of capturing this, so the records live
        // as long as the print manager that asks for them.
        const auto kept = records;
        manager = std::make_shared<PrintManager>(
            printer, hubSide.orders, printSide.config, [kept] { return kept; });
        hubSide.server.on("GET", kFilters, FakeResponse::json(hub_documents::hubStatusFilters()));
        // The connection has no context object and lasts as long as the server. serve() reads
        // members that are destroyed before hubSide, which is why the destructor waits until no
        // request is in flight.
        QObject::connect(&hubSide.server, &testing_support::FakeBackOffice::requestReceived,
            [this](const RecordedRequest &r) { serve(r); });
        // The engine shares the hub's order cache, configuration and print manager, so both can
        // try to print the same order, which is the case the ticket count looks at. Its timers are
        // separate from the hub's, so run() can bring its passes round without touching the hub.
        engine = std::make_shared<OrderProcessor>(hubSide.cache, printSide.config, manager,
            engineTimers, [] { return std::shared_ptr<NewOrderController>(); });
        engine->start();
        User driver;
        driver.id = QStringLiteral("9");
        driver.name = QStringLiteral("Dee");
        // The dialogs are answered in advance: an assignment picks this driver, and a refund gives
        // back the whole £12.50. The actions then run to their end with nobody at the screen.
        ui.assignAnswer.kind = AssignDriverChoice::Kind::assign;
        ui.assignAnswer.driver = driver;
        HubRefundChoice refund;
        refund.total = 1250;
        refund.paymentMethodId = 1;
        ui.refundChoice = refund;
    }

    // After a completed run the hub is already gone and nothing is held. If run() threw, as
    // listedOrder() can, an answer may still be held back, and it must be released before the wait
    // below or its request would stay in flight until the wait times out.
    ~HubWorld()
    {
        hub.reset();
        for (const auto &release : held) {
            release->finish();
        }
        if (engine) {
            engine->stop();
        }
        waitUntil([this] { return hubSide.client->inFlightCount() == 0; }, 10s);
        engine.reset();
    }

    // Each order is one step: a fresh hub, the action, the late or lost part of the answer, a
    // refresh, the engine's pass, and a wait for the printer. Only then is the outcome written
    // into its Worked, so the invariants judge a settled state.
    void run()
    {
        for (std::size_t i = 0; i < worked.size(); ++i) {
            m_run.trail().setStep(int(i) + 1);
            Worked &w = worked[i];
            const FaultAnswer &answer = *w.answer;
            const HubOrder o = w.order;
            const QString id = QString::fromStdString(o.id);
            const bool late
                = answer.answer == Answer::lateMoves || answer.answer == Answer::lateRefuses;
            // Only a held answer should meet the hub's limit. The other orders get a minute, so an
            // ordinary answer on a slow machine is not taken for one that came too late.
            const std::chrono::milliseconds limit = late ? kShortLimit : 60000ms;
            startHub(limit);
            // From here answerTo() gives this order its drawn way, while a change to any other
            // order gets the sound answer.
            current = &w;
            m_run.trail().add({ id },
                QStringLiteral("staff %1 (%2); the back office %3")
                    .arg(QString::fromLatin1(w.action->text).arg(o.number),
                        QString::fromStdString(*o.payment), QLatin1String(answer.text)));
            // Counted after the hub has started, so that what it says while loading is not taken
            // for something said about this action.
            const qsizetype noticesBefore = notices.size();
            const qsizetype toastsBefore = ui.callsStartingWith(QStringLiteral("toast: ")).size();
            QElapsedTimer since;
            since.start();
            const Order listed = listedOrder(id);
            if (w.action->action == Action::refund) {
                // Staff tap Refund; when they were not told it was made, they tap it again. A
                // whole refund made leaves the order refunded, which offers no Refund (the tap
                // does nothing): the hub's next read of its list must then find it made.
                awaitTask(hub->refundAction(listed), 120s);
                waitUntil([this] { return hubSide.client->inFlightCount() == 0; }, 60s);
                // Among the ways a refund can have, this leaves only the lost answer. The order is
                // looked up afresh, because the second tap must act on what the hub lists by then
                // and not on the copy used for the first.
                if (answer.answer != Answer::moves) {
                    m_run.trail().add({ id }, QStringLiteral("staff tap Refund again"));
                    awaitTask(hub->refundAction(listedOrder(id)), 120s);
                }
            } else {
                awaitTask(hub->primaryAction(listed), 120s);
            }
            w.busyAfter = hub->isSending() || hub->isBusyForSettings();
            // The late answer arrives now, after the hub gave up waiting; staff heard by then,
            // or they did not hear in time.
            if (late) {
                // The three seconds on top allow for a slow machine. The answer is still held
                // while this waits, so whatever is heard comes from the hub giving up and not from
                // the answer.
                waitUntil([&] { return heardSince(noticesBefore, toastsBefore); },
                    limit + std::chrono::milliseconds(3000));
                w.heardInTime = heardSince(noticesBefore, toastsBefore);
                // answerTo() left the status alone when it held this answer. The change is made
                // before the release, so a read that the hub starts on receiving the answer finds
                // the new status.
                if (answer.answer == Answer::lateMoves) {
                    move(o.id, w.action->to);
                }
                for (const auto &release : held) {
                    release->finish();
                }
                held.clear();
                m_run.trail().add({ id }, QStringLiteral("the late answer arrives"));
            }
            waitUntil([this] { return hubSide.client->inFlightCount() == 0; }, 60s);
            // The wait above lets any read that the lost answer set off finish with the old
            // status. The change then comes to light in the refresh below.
            if (answer.answer == Answer::lostAppliedLater && w.action->to) {
                move(o.id, w.action->to);
            }
            // Staff look at the order again, as the notice tells them, and the hub settles; the
            // engine's kitchen pass comes round.
            awaitTask(hub->refreshOrderHubData(false), 60s);
            // These timers run only when fired, so the engine's waiting passes happen here, after
            // the refresh, and not at some moment of real time.
            for (const std::chrono::milliseconds delay : engineTimers->armed()) {
                engineTimers->fire(delay);
            }
            waitUntil([this] { return hubSide.client->inFlightCount() == 0; }, 60s);
            // A ticket the advance owes prints after the action has let go of the hub, and after
            // a late answer: give an order the back office has in the kitchen time to print
            // before judging.
            if (w.action->action == Action::kitchen) {
                // Ends at once when the back office never fired the order. When the wait runs out
                // it reports nothing itself; the kitchen invariant finds the missing ticket.
                waitUntil([&] { return !inKitchen(o.id) || tickets(o) > 0; }, 10s);
            }
            // A connection still open may carry a ticket that is only partly written. Waiting
            // until each one is closed lets tickets() count finished jobs, a second copy included.
            waitUntil(
                [this] { return station.closedConnectionCount() == station.connectionCount(); },
                60s);
            const QStringList toasts = ui.callsStartingWith(QStringLiteral("toast: "));
            for (qsizetype t = toastsBefore; t < toasts.size(); ++t) {
                // Seven is the length of "toast: ". Only toasts are added to the trail here,
                // because told() has already entered the notices.
                w.toasts << toasts.at(t).mid(7);
                m_run.trail().add({ id }, toasts.at(t));
            }
            for (qsizetype n = noticesBefore; n < notices.size(); ++n) {
                w.toasts << notices.at(n);
            }
            w.told = notices.size() > noticesBefore || toasts.size() > toastsBefore;
            // A prefix match is enough to tell the orders apart: every id has three digits, so 701
            // cannot begin another order's id.
            w.refundReceipts
                = int(ui.callsStartingWith(QStringLiteral("refund receipt: ") + id).size());
            m_run.trail().add({ id },
                QStringLiteral("the back office has #%1 %2; kitchen tickets for it: %3%4")
                    .arg(o.number)
                    .arg(QString::fromStdString(serverStatus[o.id]))
                    .arg(tickets(o))
                    .arg(w.action->action == Action::refund
                            ? QStringLiteral("; refunds booked %1, refund receipts %2")
                                  .arg(w.refundsBooked)
                                  .arg(w.refundReceipts)
                            : QString()));
        }
        if (completeAll) {
            completeAllStep();
        }
        // The hub goes before the invariants are checked, so it can start nothing while the world
        // is being judged.
        hub.reset();
    }

    // Staff press Complete all: every order the hub finds settled with a next status is moved on,
    // each meeting the back office's way with its own changes.
    void completeAllStep()
    {
        m_run.trail().setStep(int(worked.size()) + 1);
        m_run.use("hub.complete_all");
        bool late = false;
        for (const Worked &w : worked) {
            late = late || w.answer->answer == Answer::lateMoves
                || w.answer->answer == Answer::lateRefuses;
        }
        // One hub sends all the changes, so a single order with a late way gives the whole run the
        // short limit.
        const std::chrono::milliseconds limit = late ? kShortLimit : 60000ms;
        startHub(limit);
        // Set after the hub has loaded. While it is on, each order meets its own way whatever
        // current points to, and serve() records every PUT in bulkPuts.
        bulk = true;
        m_run.trail().add({}, QStringLiteral("staff press Complete all"));
        const qsizetype noticesBefore = notices.size();
        const qsizetype toastsBefore = ui.callsStartingWith(QStringLiteral("toast: ")).size();
        const std::size_t putsBefore = bulkPuts.size();
        awaitTask(hub->completeAllOrders(), 120s);
        // Taken while late answers are still held, as in run(), so a hub that waits for them shows
        // up as busy.
        const bool busy = hub->isSending() || hub->isBusyForSettings() || hub->isCompletingAll();
        // Staff hear of a change the back office holds past the limit within it.
        const bool anyHeld = !heldFor.empty();
        if (anyHeld) {
            waitUntil([&] { return heardSince(noticesBefore, toastsBefore); },
                limit + std::chrono::milliseconds(3000));
        }
        const bool heard = heardSince(noticesBefore, toastsBefore);
        for (Worked *w : heldFor) {
            // Joined with the earlier value, so hearing in time now does not hide that nothing was
            // said when the order was worked alone.
            w->heardInTime = w->heardInTime && heard;
        }
        for (Worked *w : heldFor) {
            if (w->answer->answer == Answer::lateMoves) {
                // The next status is taken from where the back office has the order now. A kitchen
                // order already moved to inkitchen in its own step goes on to readytocollect here.
                move(w->order.id, nextOf(serverStatus[w->order.id]));
            }
        }
        heldFor.clear();
        for (const auto &release : held) {
            release->finish();
        }
        held.clear();
        waitUntil([this] { return hubSide.client->inFlightCount() == 0; }, 60s);
        for (Worked *w : bulkPuts) {
            if (w->answer->answer == Answer::lostAppliedLater) {
                move(w->order.id, nextOf(serverStatus[w->order.id]));
            }
        }
        awaitTask(hub->refreshOrderHubData(false), 60s);
        for (const std::chrono::milliseconds delay : engineTimers->armed()) {
            engineTimers->fire(delay);
        }
        waitUntil([this] { return hubSide.client->inFlightCount() == 0; }, 60s);
        waitUntil(
            [&] {
                // Looks at every kitchen order, not only those just sent, since the engine's pass
                // may print for any of them. An order that was never fired counts as done, so it
                // does not use up the ten seconds.
                return std::all_of(worked.begin(), worked.end(), [&](const Worked &w) {
                    return w.action->action != Action::kitchen || !inKitchen(w.order.id)
                        || tickets(w.order) > 0;
                });
            },
            10s);
        waitUntil(
            [this] { return station.closedConnectionCount() == station.connectionCount(); }, 60s);
        QStringList said;
        const QStringList toasts = ui.callsStartingWith(QStringLiteral("toast: "));
        for (qsizetype t = toastsBefore; t < toasts.size(); ++t) {
            said << toasts.at(t).mid(7);
            m_run.trail().add({}, toasts.at(t));
        }
        for (qsizetype n = noticesBefore; n < notices.size(); ++n) {
            said << notices.at(n);
        }
        // What was said about the run is said about each order it sent.
        for (std::size_t i = putsBefore; i < bulkPuts.size(); ++i) {
            Worked *w = bulkPuts[i];
            // Messages from this run are not matched to single orders, so each order that was sent
            // gets them all. The flags are joined with what its own step found and are not
            // overwritten.
            w->toasts << said;
            w->busyAfter = w->busyAfter || busy;
            w->told = w->told || !said.isEmpty();
        }
        bulk = false;
    }

    // For example, pending gives inkitchen and readytodispatch gives ontheway. A status with no
    // row, such as ontheway, or with no target, such as collected, gives null, which move() takes
    // as no change.
    static const char *nextOf(const std::string &status)
    {
        for (const ActionRow &a : kActions) {
            if (status == a.from && a.to) {
                return a.to;
            }
        }
        return nullptr;
    }

    // Counts connections and not occurrences: a ticket that prints its number twice is still one,
    // while the same ticket sent again over a second connection makes two.
    int tickets(const HubOrder &o) const
    {
        int n = 0;
        for (const QByteArray &bytes : station.connections()) {
            n += bytes.contains(QByteArray::number(o.number)) ? 1 : 0;
        }
        return n;
    }

    // The back office has fired the order to the kitchen (it may have moved on since).
    bool inKitchen(const std::string &id) const { return fired.contains(id); }

    std::vector<Worked> worked;
    // Starts from each order's own status and is what asServed() reports from, so a change made
    // here shows in the next answer that is built.
    std::map<std::string, std::string> serverStatus; // what the back office holds
    // Entries are only added. An order that has since gone on to readytocollect is still owed its
    // one ticket, which its present status alone would not show.
    std::set<std::string> fired; // the orders it moved to the kitchen
    bool switchesOn = false;

private:
    // Compares totals with those taken before the action, which works because notices are only
    // appended. It does not tell which order a message was about.
    bool heardSince(qsizetype notices0, qsizetype toasts0) const
    {
        return notices.size() > notices0
            || ui.callsStartingWith(QStringLiteral("toast: ")).size() > toasts0;
    }

    // Called by the notice hook, which passes only text and no order. The trail therefore gets a
    // notice without a subject, tied to the order only by the step it falls in.
    void told(const QString &m)
    {
        notices << m;
        m_run.trail().addNotice(QStringLiteral("notice: ") + m);
    }

    void startHub(std::chrono::milliseconds limit)
    {
        // The old hub is destroyed before the next is made, so two hubs never share the dialogs,
        // the timers and the print manager at once. A new one is needed each time because the
        // limit is handed over when it is built.
        hub.reset();
        OrderHubServices services;
        services.orders = hubSide.orders;
        services.timers = timers;
        services.statusChangeLimit = limit;
        services.config = printSide.config;
        const auto kept = manager;
        services.printManager = [kept] { return kept; };
        hub = std::make_unique<OrderHubPageState>(services, ui);
        hub->start();
        // The actions take an order from the hub's list, so listedOrder() would throw if it were
        // called before the first load is done.
        waitUntil([this] { return !hub->isLoading(); });
    }

    // Gives a copy of the order as the hub has it at this moment, which may lag behind the back
    // office. A missing order means the run cannot go on, so it throws and returns no empty order.
    Order listedOrder(const QString &id) const
    {
        for (const Order &o : hub->orders()) {
            if (o.id == id) {
                return o;
            }
        }
        throw std::runtime_error("the hub does not list order " + id.toStdString());
    }

    HubOrder asServed(const Worked &w) const
    {
        HubOrder now = w.order;
        const std::string status = serverStatus.at(now.id);
        // An order that has not moved keeps the next status it was created with. Once moved, the
        // old one is cleared first, so a final status such as collected is served without a next
        // step.
        if (status != now.status) {
            now.status = status;
            now.currentStatus = status;
            now.nextStatus.reset();
            if (status == "inkitchen") {
                now.nextStatus = "readytocollect";
            } else if (status == "readytocollect") {
                now.nextStatus = "collected";
            } else if (status == "ontheway") {
                now.nextStatus = "delivered";
            }
        }
        // Ids go on from the original payment's "1": one refund booked adds payment "2" of -12.5,
        // and a second would add "3". The document thus shows a double refund if one was made.
        for (int n = 0; n < w.refundsBooked; ++n) {
            now.payments.push_back(HubPayment { .id = std::to_string(2 + n), .amount = -12.5 });
        }
        if (w.refundsBooked > 0) {
            now.payment = "refunded";
        }
        return now;
    }

    // Makes the change for good: it is the one place that records an order as fired to the
    // kitchen, so code that sets serverStatus directly leaves the ticket count unaffected. A null
    // target is ignored.
    void move(const std::string &id, const char *to)
    {
        if (!to) {
            return;
        }
        serverStatus[id] = to;
        if (std::string(to) == "inkitchen") {
            fired.insert(id);
        }
        m_run.trail().add({ QString::fromStdString(id) },
            QStringLiteral("the back office moves %1 to %2")
                .arg(QString::fromStdString(id), QLatin1String(to)));
    }

    // Runs as each request is received and queues the answer for that request. The answer is built
    // from the state at this moment, so a read made before a change shows the old status.
    void serve(const RecordedRequest &r)
    {
        testing_support::FakeBackOffice &server = hubSide.server;
        if (r.method == "GET" && r.path == kOrdersPath) {
            std::vector<HubOrder> page;
            for (const Worked &w : worked) {
                page.push_back(asServed(w));
            }
            // Queued afresh for every read, where the filters get one standing answer, because the
            // list differs each time an order has moved or been refunded.
            server.enqueue("GET", kOrdersPath, FakeResponse::json(hub_documents::hubPage(page)));
            return;
        }
        for (Worked &w : worked) {
            const QString id = QString::fromStdString(w.order.id);
            const QString path = kOrdersPath + '/' + id;
            if ((r.path == path && r.method == "GET")
                || r.path == QStringLiteral("/api/v3/receipts/") + id) {
                server.enqueue(r.method, r.path,
                    FakeResponse::json(hub_documents::hubOrderDocument(asServed(w))));
            } else if (r.path == path && r.method == "PUT") {
                m_run.trail().add(
                    { id }, QStringLiteral("PUT %1 %2").arg(r.path, QString::fromUtf8(r.body)));
                if (bulk) {
                    // One entry for each PUT, so an order sent twice is in the list twice.
                    bulkPuts.push_back(&w);
                }
                server.enqueue("PUT", r.path, answerTo(w));
            } else if (r.path == path + QStringLiteral("/payments") && r.method == "POST") {
                server.enqueue("POST", r.path, refundAnswer(w, r));
            }
        }
    }

    // A refund under a request id the back office booked already is answered as booked.
    FakeResponse refundAnswer(Worked &w, const RecordedRequest &r)
    {
        // A repeat tap under the same key books nothing more, so £12.50 stays £12.50. Under a new
        // key it books again: refunded goes from 1250 to 2500, which the refund invariant reports.
        const QByteArray key = r.header("Idempotency-Key");
        const QString id = QString::fromStdString(w.order.id);
        if (refundKeys.contains(key)) {
            m_run.trail().add({ id }, QStringLiteral("POST refund: already booked"));
            return FakeResponse::json(hub_documents::hubOrderDocument(asServed(w)));
        }
        refundKeys.insert(key);
        ++w.refundsBooked;
        w.refunded += 1250;
        // Only the first booking can lose its answer, so the second tap gets a proper answer
        // whichever key it carries.
        const bool lose = w.answer->answer == Answer::lostApplied && w.refundsBooked == 1;
        m_run.trail().add({ id },
            QStringLiteral("POST refund key %1: the back office books £12.50 back%2")
                .arg(QString::fromLatin1(key.left(8)),
                    lose ? QStringLiteral(" and loses the answer") : QString()));
        // Built after the booking was counted, so the document already shows the order as
        // refunded.
        return lose ? FakeResponse::cutOff()
                    : FakeResponse::json(hub_documents::hubOrderDocument(asServed(w)));
    }

    FakeResponse answerTo(Worked &w)
    {
        // An order changed outside its own turn, when Complete all is not running, gets the sound
        // answer. The fault drawn for it thus meets only the action it was drawn for.
        const FaultAnswer &a = current == &w || bulk ? *w.answer : kAnswers[0];
        const QByteArray said = QStringLiteral(R"({"errors":[{"detail":"%1"}]})")
                                    .arg(QLatin1String(a.said ? a.said : "Refused"))
                                    .toUtf8();
        // In a run of Complete all the order goes on from where the back office has it.
        const char *to = bulk ? nextOf(serverStatus.at(w.order.id)) : w.action->to;
        switch (a.answer) {
        case Answer::moves:
            // The move comes first because the document is built from serverStatus; the other way
            // round, the answer would still show the old status.
            move(w.order.id, to);
            return FakeResponse::json(hub_documents::hubOrderDocument(asServed(w)));
        case Answer::refuses:
            return FakeResponse::json(said, 422);
        case Answer::failsBefore:
            return FakeResponse::json(said, 500);
        case Answer::failsAfter:
            move(w.order.id, to);
            return FakeResponse::json(said, 502);
        case Answer::conflictAfter:
            move(w.order.id, to);
            return FakeResponse::json(said, 409);
        case Answer::lostApplied:
            move(w.order.id, to);
            return FakeResponse::cutOff();
        // Nothing is moved here. run() and completeAllStep() make the change later, after the
        // requests under way have ended.
        case Answer::lostAppliedLater:
            return FakeResponse::cutOff();
        case Answer::lateMoves: {
            Worked moved = w;
            std::map<std::string, std::string> saved = serverStatus;
            // The status is changed only while the document is built and then put back. For a
            // pending order the held answer says inkitchen while reads still say pending, until
            // the change is made at release time. Going round move() also keeps the order out of
            // fired for that time.
            serverStatus[w.order.id] = to ? to : w.order.status;
            const HubOrder document = asServed(moved);
            serverStatus = saved;
            auto release = std::make_shared<CompletionSignal>();
            held.push_back(release);
            if (bulk) {
                heldFor.push_back(&w);
            }
            // The answer is complete but waits for the signal. The copy in held lets run(),
            // completeAllStep() or the destructor set it free.
            return FakeResponse::json(hub_documents::hubOrderDocument(document)).until(release);
        }
        case Answer::lateRefuses: {
            // Only the answer is held back. The back office never moves the order, so reads before
            // and after the release give the same status.
            auto release = std::make_shared<CompletionSignal>();
            held.push_back(release);
            return FakeResponse::json(said, 422).until(release);
        }
        }
        return FakeResponse::json(said, 500);
    }

    Schedule &m_run;
    faults::StaffNotices m_notices { [this](const QString &m) {
        told(QStringLiteral("error: ") + m);
    } };
    testing_support::ManualClock clock;
    HubSide hubSide;
    PrintSide printSide;
    testing_support::FakePrinter station;
    std::shared_ptr<TrackReceiptsController> records;
    std::shared_ptr<PrinterService> printer;
    std::shared_ptr<PrintManager> manager;
    // Only handed to the hub; no step of the run fires them. Whatever the hub leaves to these
    // timers does not happen during a run.
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::shared_ptr<testing_support::HandTimers> engineTimers
        = std::make_shared<testing_support::HandTimers>();
    std::shared_ptr<OrderProcessor> engine;
    testing_support::RecordingOrderHubUi ui;
    std::unique_ptr<OrderHubPageState> hub;
    Worked *current = nullptr;
    bool completeAll = false;
    bool bulk = false;
    std::vector<Worked *> bulkPuts; // the orders Complete all sent, in order
    std::vector<Worked *> heldFor; // the orders whose late answers Complete all waits for
    std::vector<std::shared_ptr<CompletionSignal>> held;
    // Kept for the whole world and not per order, so a key already used for one order counts as
    // booked for any other.
    std::set<QByteArray> refundKeys;
    QStringList notices;
};

// Built once and shared by all seeds, so a check must keep nothing between worlds. Each check
// returns at its first finding, which gives a seed at most one violation per invariant.
const faults::Invariants<HubWorld> &invariants()
{
    static const auto kInvariants
        = faults::Invariants<HubWorld>()
              .add("kitchen_gets_what_the_server_fired_once",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      for (const Worked &k : w.worked) {
                          if (k.action->action != Action::kitchen) {
                              continue;
                          }
                          const HubOrder &o = k.order;
                          // The expected count follows what the back office did and not what staff
                          // were told. A change made and then answered 409 wants one ticket; a
                          // refused one wants none, so a ticket printed for it is as wrong as a
                          // missing one.
                          const int want = w.inKitchen(o.id) ? 1 : 0;
                          if (w.tickets(o) != want) {
                              out.push_back({ name, { QString::fromStdString(o.id) },
                                  QStringLiteral("#%1 is %2 at the back office and the kitchen "
                                                 "got %3 tickets for it (kitchen switches %4)")
                                      .arg(o.number)
                                      .arg(want ? QStringLiteral("in the kitchen")
                                                : QStringLiteral("not in the kitchen"))
                                      .arg(w.tickets(o))
                                      .arg(w.switchesOn ? QStringLiteral("on")
                                                        : QStringLiteral("off")) });
                              return;
                          }
                      }
                  })
              .add("action_frees_the_hub",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      for (const Worked &k : w.worked) {
                          if (k.busyAfter) {
                              out.push_back({ name, { QString::fromStdString(k.order.id) },
                                  QStringLiteral("the hub stayed busy after the action ended") });
                              return;
                          }
                      }
                  })
              .add("every_failure_reaches_staff",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      for (const Worked &k : w.worked) {
                          // Silence is a failure for every way but the sound one, even when the
                          // change was in fact made, because staff must learn that its answer did
                          // not come as it should.
                          const bool sound = k.answer->answer == Answer::moves;
                          if (!sound && !k.told) {
                              out.push_back({ name, { QString::fromStdString(k.order.id) },
                                  QStringLiteral("the back office %1 and staff were told nothing")
                                      .arg(QLatin1String(k.answer->text)) });
                              return;
                          }
                      }
                  })
              .add("unknown_outcome_told_as_unknown",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      // A change the back office may have made is never told as a failure to
                      // try again, nor with the back office's bare error text.
                      for (const Worked &k : w.worked) {
                          if (!mayHaveHappened(k.answer->answer)) {
                              continue;
                          }
                          for (const QString &text : k.toasts) {
                              // A refusal that came late is an outcome known at last: its
                              // text is the truth by then.
                              const bool known = k.answer->answer == Answer::lateRefuses;
                              // Two separate tests: advice to try again is wrong for every unknown
                              // outcome, a late refusal included, while the back office's own text
                              // is wrong only when it ends the message and the refusal was not
                              // late. A 502 told as "... Bad gateway" is caught.
                              const bool bare = text.contains(QLatin1String("Please try again"))
                                  || (k.answer->said && !known
                                      && text.endsWith(QLatin1String(k.answer->said)));
                              if (bare) {
                                  out.push_back({ name, { QString::fromStdString(k.order.id) },
                                      QStringLiteral("staff %1 and the back office %2: they "
                                                     "were told \"%3\"")
                                          .arg(QString::fromLatin1(k.action->text)
                                                   .arg(k.order.number),
                                              QLatin1String(k.answer->text), text) });
                                  return;
                              }
                          }
                      }
                  })
              .add("staff_hear_within_the_limit",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      for (const Worked &k : w.worked) {
                          if (!k.heardInTime) {
                              out.push_back({ name, { QString::fromStdString(k.order.id) },
                                  QStringLiteral("staff %1, the back office %2, and nothing was "
                                                 "said within the hub's limit")
                                      .arg(QString::fromLatin1(k.action->text).arg(k.order.number),
                                          QLatin1String(k.answer->text)) });
                              return;
                          }
                      }
                  })
              .add("refunds_within_what_was_paid_each_with_its_receipt",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      for (const Worked &k : w.worked) {
                          if (k.action->action != Action::refund) {
                              continue;
                          }
                          const QString id = QString::fromStdString(k.order.id);
                          // One whole refund is exactly 1250 and passes. A second booking makes
                          // 2500 and is reported as £25.00.
                          if (k.refunded > 1250) {
                              out.push_back({ name, { id },
                                  QStringLiteral("£%1 refunded on an order paid £12.50")
                                      .arg(k.refunded / 100.0, 0, 'f', 2) });
                              return;
                          }
                          // Only too few receipts is a violation; an extra one is let through. A
                          // refund whose answer was lost still counts as booked, so it needs its
                          // receipt as well.
                          if (k.refundReceipts < k.refundsBooked) {
                              out.push_back({ name, { id },
                                  QStringLiteral("%1 refunds booked and %2 refund receipts "
                                                 "printed")
                                      .arg(k.refundsBooked)
                                      .arg(k.refundReceipts) });
                              return;
                          }
                      }
                  });
    return kInvariants;
}

// The first 24 seeds; 2 and 11 once broke an invariant (a kitchen advance answered late), 60 too (a
// whole refund made with its answer lost, which printed no receipt).
const std::vector<std::uint64_t> kFixedSeeds = faults::firstSeeds(24, { 2, 11, 60 });

TEST(FaultSuite, Hub)
{
    // Has to be a named object that outlives the call below: the folders are in effect only during
    // its lifetime, and an unnamed one would be gone before the first seed.
    const faults::MemoryFolders folders;
    faults::runWorlds<HubWorld>("hub", kFixedSeeds, invariants());
}

} // namespace hub_faults
