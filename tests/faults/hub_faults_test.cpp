// The order hub domain of the fault suite: staff advance pending orders to the kitchen from the
// hub while the seed decides what the back office does with each status change (moves it;
// refuses it; fails before or after moving it; answers only after the hub's limit, moving it or
// not). The kitchen printer is a fake on 127.0.0.1 behind the real print manager.
#include "fault_schedule.h"
#include "staff_notices.h"

#include "hub_documents.h"
#include "manual_clock.h"
#include "order_cache_fixture.h"
#include "recording_order_hub_ui.h"
#include "transport_fixture.h"

#include "pages/order_hub/model/order_hub_page_state.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/terminal_details.h"
#include "utils/completion_signal.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace hub_faults {

using faults::Schedule;
using faults::Violations;
using hub_documents::HubOrder;
using order_cache_test::kOrdersPath;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;

const QString kFilters = QStringLiteral("/api/v3/order_statuses_filters");
const QString kStationIp = QStringLiteral("10.7.0.1");

// What the back office does with a status change to the kitchen.
enum class Answer { moves, refuses, failsBefore, failsAfter, lateMoves, lateRefuses };

struct FaultAnswer
{
    Answer answer;
    const char *kind; // none: the sound answer
    const char *text;
};

// Adding a way is a row here and a case in answerTo().
const FaultAnswer kAnswers[] = {
    { Answer::moves, nullptr, "moves it to the kitchen" },
    { Answer::refuses, "hub.refused_advance", "refuses it (422)" },
    { Answer::failsBefore, "hub.error_before_moving", "answers 500 without moving it" },
    { Answer::failsAfter, "hub.error_after_moving", "moves it, then answers 502" },
    { Answer::lateMoves, "hub.late_kitchen_advance",
        "answers only after the hub's limit, and moves it" },
    { Answer::lateRefuses, "hub.late_refusal", "answers only after the hub's limit, refusing it" },
};

// The back office and the hub's state, from the order hub's own fixture.
class HubSide final : public order_cache_test::OrderCacheFixture
{
public:
    void TestBody() override { }
    using order_cache_test::OrderCacheFixture::client;
    using order_cache_test::OrderCacheFixture::orders;
    using order_cache_test::OrderCacheFixture::server;
};

// The kitchen printer behind the real printer service.
class PrintSide final : public TransportTest
{
public:
    PrintSide() { TransportTest::SetUp(); }
    ~PrintSide() override { TransportTest::TearDown(); }
    void TestBody() override { }
    using TransportTest::config;
    using TransportTest::makeService;
    using TransportTest::prefs;
    using TransportTest::Route;
    using TransportTest::routes;
};

class HubWorld
{
public:
    explicit HubWorld(Schedule &run)
        : m_run(run)
    {
        const int count = run.dice().between(1, 4);
        std::vector<const FaultAnswer *> ways { &kAnswers[0] };
        for (std::size_t i = 1; i < std::size(kAnswers); ++i) {
            if (run.has(kAnswers[i].kind, 0.4)) {
                ways.push_back(&kAnswers[i]);
            }
        }
        for (int n = 1; n <= count; ++n) {
            HubOrder o;
            o.id = std::to_string(700 + n);
            o.number = 8000000 + n;
            o.status = "pending";
            o.nextStatus = "inkitchen";
            o.payment = run.dice().chance(0.5) ? "paid" : "unpaid";
            o.kitchenPrinter = "kp-1";
            pending.push_back(o);
            answers.push_back(ways.at(std::size_t(run.dice().between(0, int(ways.size()) - 1))));
            if (answers.back()->kind) {
                run.use(answers.back()->kind);
            }
        }
        printSide.prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(kStationIp), 42);
        printSide.routes.insert(kStationIp, PrintSide::Route { station.port(), 0 });
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->storeId = QStringLiteral("S1");
        terminal->apiKey = QStringLiteral("key");
        terminal->kitchen = true;
        awaitTask(printSide.config->registerTerminal(terminal));
        awaitTask(printSide.config->setKitchenPrinterIp(QStringLiteral("kp-1"), kStationIp));
        records = std::make_shared<TrackReceiptsController>(printSide.prefs);
        records->onInit();
        waitUntil([this] { return records->loaded(); });
        printer = printSide.makeService();
        const auto kept = records;
        manager = std::make_shared<PrintManager>(
            printer, hubSide.orders, printSide.config, [kept] { return kept; });
        hubSide.server.on("GET", kFilters, FakeResponse::json(hub_documents::hubStatusFilters()));
        QObject::connect(&hubSide.server, &testing_support::FakeBackOffice::requestReceived,
            [this](const RecordedRequest &r) { serve(r); });
    }

    ~HubWorld()
    {
        hub.reset();
        for (const auto &release : held) {
            release->finish();
        }
    }

    void run()
    {
        for (std::size_t i = 0; i < pending.size(); ++i) {
            m_run.trail().setStep(int(i) + 1);
            const FaultAnswer &answer = *answers[i];
            const HubOrder o = pending[i];
            const QString id = QString::fromStdString(o.id);
            const bool late
                = answer.answer == Answer::lateMoves || answer.answer == Answer::lateRefuses;
            startHub(late ? std::chrono::milliseconds(50) : std::chrono::milliseconds(60000));
            current = &answer;
            m_run.trail().add({ id },
                QStringLiteral("staff advance #%1 (%2) to the kitchen; the "
                               "back office %3")
                    .arg(o.number)
                    .arg(QString::fromStdString(*o.payment), QLatin1String(answer.text)));
            const qsizetype noticesBefore = notices.size();
            const qsizetype toastsBefore = ui.callsStartingWith(QStringLiteral("toast: ")).size();
            const Order listed = listedOrder(id);
            awaitTask(hub->primaryAction(listed), 120s);
            busyAfterAction.push_back(hub->isSending() || hub->isBusyForSettings());
            // The late answer arrives now, after the hub gave up waiting.
            if (late) {
                if (answer.answer == Answer::lateMoves) {
                    move(o.id);
                }
                for (const auto &release : held) {
                    release->finish();
                }
                held.clear();
                m_run.trail().add({ id }, QStringLiteral("the late answer arrives"));
            }
            waitUntil([this] { return hubSide.client->inFlightCount() == 0; }, 60s);
            // Staff look at the order again, as the notice tells them, and the hub settles.
            awaitTask(hub->refreshOrderHubData(false), 60s);
            // A ticket the advance owes prints after the action has let go of the hub, and after
            // a late answer: give an order the back office has in the kitchen time to print
            // before judging.
            waitUntil([&] { return !inKitchen.contains(o.id) || tickets(o) > 0; }, 10s);
            waitUntil(
                [this] { return station.closedConnectionCount() == station.connectionCount(); },
                60s);
            const QStringList toasts = ui.callsStartingWith(QStringLiteral("toast: "));
            for (qsizetype t = toastsBefore; t < toasts.size(); ++t) {
                m_run.trail().add({ id }, toasts.at(t));
            }
            staffTold.push_back(notices.size() > noticesBefore || toasts.size() > toastsBefore);
            m_run.trail().add({ id },
                QStringLiteral("the back office has #%1 %2; kitchen tickets "
                               "for it: %3")
                    .arg(o.number)
                    .arg(inKitchen.contains(o.id) ? QStringLiteral("in the kitchen")
                                                  : QStringLiteral("pending"))
                    .arg(tickets(o)));
        }
        hub.reset();
    }

    int tickets(const HubOrder &o) const
    {
        int n = 0;
        for (const QByteArray &bytes : station.connections()) {
            n += bytes.contains(QByteArray::number(o.number)) ? 1 : 0;
        }
        return n;
    }

    std::vector<HubOrder> pending;
    std::vector<const FaultAnswer *> answers;
    std::set<std::string> inKitchen; // what the back office holds
    std::vector<bool> busyAfterAction;
    std::vector<bool> staffTold;

private:
    void told(const QString &m)
    {
        notices << m;
        m_run.trail().addNotice(QStringLiteral("notice: ") + m);
    }

    void startHub(std::chrono::milliseconds limit)
    {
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
        waitUntil([this] { return !hub->isLoading(); });
    }

    Order listedOrder(const QString &id) const
    {
        for (const Order &o : hub->orders()) {
            if (o.id == id) {
                return o;
            }
        }
        throw std::runtime_error("the hub does not list order " + id.toStdString());
    }

    HubOrder asServed(const HubOrder &o) const
    {
        HubOrder now = o;
        if (inKitchen.contains(o.id)) {
            now.status = "inkitchen";
            now.nextStatus = "readytocollect";
        }
        return now;
    }

    void move(const std::string &id)
    {
        inKitchen.insert(id);
        m_run.trail().add({ QString::fromStdString(id) },
            QStringLiteral("the back office moves %1 to the kitchen")
                .arg(QString::fromStdString(id)));
    }

    void serve(const RecordedRequest &r)
    {
        testing_support::FakeBackOffice &server = hubSide.server;
        if (r.method == "GET" && r.path == kOrdersPath) {
            std::vector<HubOrder> page;
            for (const HubOrder &o : pending) {
                page.push_back(asServed(o));
            }
            server.enqueue("GET", kOrdersPath, FakeResponse::json(hub_documents::hubPage(page)));
            return;
        }
        for (const HubOrder &o : pending) {
            const QString id = QString::fromStdString(o.id);
            if (r.path == kOrdersPath + '/' + id && r.method == "GET") {
                server.enqueue("GET", r.path,
                    FakeResponse::json(hub_documents::hubOrderDocument(asServed(o))));
            } else if (r.path == QStringLiteral("/api/v3/receipts/") + id) {
                server.enqueue("GET", r.path,
                    FakeResponse::json(hub_documents::hubOrderDocument(asServed(o))));
            } else if (r.path == kOrdersPath + '/' + id && r.method == "PUT") {
                m_run.trail().add(
                    { id }, QStringLiteral("PUT %1 %2").arg(r.path, QString::fromUtf8(r.body)));
                server.enqueue("PUT", r.path, answerTo(o));
            }
        }
    }

    FakeResponse answerTo(const HubOrder &o)
    {
        const QByteArray refusal = R"({"errors":[{"detail":"Refused"}]})";
        switch (current ? current->answer : Answer::moves) {
        case Answer::moves:
            move(o.id);
            return FakeResponse::json(hub_documents::hubOrderDocument(asServed(o)));
        case Answer::refuses:
            return FakeResponse::json(refusal, 422);
        case Answer::failsBefore:
            return FakeResponse::json(refusal, 500);
        case Answer::failsAfter:
            move(o.id);
            return FakeResponse::json(refusal, 502);
        case Answer::lateMoves: {
            HubOrder moved = o;
            moved.status = "inkitchen";
            moved.nextStatus = "readytocollect";
            auto release = std::make_shared<CompletionSignal>();
            held.push_back(release);
            return FakeResponse::json(hub_documents::hubOrderDocument(moved)).until(release);
        }
        case Answer::lateRefuses: {
            auto release = std::make_shared<CompletionSignal>();
            held.push_back(release);
            return FakeResponse::json(refusal, 422).until(release);
        }
        }
        return FakeResponse::json(refusal, 500);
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
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    testing_support::RecordingOrderHubUi ui;
    std::unique_ptr<OrderHubPageState> hub;
    const FaultAnswer *current = nullptr;
    std::vector<std::shared_ptr<CompletionSignal>> held;
    QStringList notices;
};

const faults::Invariants<HubWorld> &invariants()
{
    static const auto kInvariants
        = faults::Invariants<HubWorld>()
              .add("kitchen_gets_what_the_server_fired_once",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      for (const HubOrder &o : w.pending) {
                          const int want = w.inKitchen.contains(o.id) ? 1 : 0;
                          if (w.tickets(o) != want) {
                              out.push_back({ name, { QString::fromStdString(o.id) },
                                  QStringLiteral("#%1 is %2 at the back office and the kitchen "
                                                 "got %3 tickets for it")
                                      .arg(o.number)
                                      .arg(want ? QStringLiteral("in the kitchen")
                                                : QStringLiteral("not in the kitchen"))
                                      .arg(w.tickets(o)) });
                              return;
                          }
                      }
                  })
              .add("action_frees_the_hub",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      for (std::size_t i = 0; i < w.busyAfterAction.size(); ++i) {
                          if (w.busyAfterAction[i]) {
                              out.push_back({ name, { QString::fromStdString(w.pending[i].id) },
                                  QStringLiteral("the hub stayed busy after the action ended") });
                              return;
                          }
                      }
                  })
              .add("every_failure_reaches_staff",
                  [](const HubWorld &w, const char *name, Violations &out) {
                      for (std::size_t i = 0; i < w.staffTold.size(); ++i) {
                          const bool sound = w.answers[i]->answer == Answer::moves;
                          if (!sound && !w.staffTold[i]) {
                              out.push_back({ name, { QString::fromStdString(w.pending[i].id) },
                                  QStringLiteral("the back office %1 and staff were told nothing")
                                      .arg(QLatin1String(w.answers[i]->text)) });
                              return;
                          }
                      }
                  });
    return kInvariants;
}

// The first 24 seeds; 2 and 11 once broke an invariant (a kitchen advance answered late).
const std::vector<std::uint64_t> kFixedSeeds = faults::firstSeeds(24, { 2, 11 });

TEST(FaultSuite, Hub)
{
    const faults::MemoryFolders folders;
    faults::runWorlds<HubWorld>("hub", kFixedSeeds, invariants());
}

} // namespace hub_faults
