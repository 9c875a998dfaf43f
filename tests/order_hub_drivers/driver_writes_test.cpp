// A driver given a ready order, and a driver's cash (a shift's float, the cash handed in at its
// end, a collection for some of its orders), against the fake back office when the answer does not
// say what the server did.
#include "../order_hub/hub_state_fixture.h"

#include "config_asset.h"
#include "driver_documents.h"
#include "manual_clock.h"

#include "config/preferences_store.h"
#include "server/drivers_service.h"
#include "utils/completion_signal.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace hub_state_test;
using namespace driver_documents;

const QString kDrivers = QStringLiteral("/api/v3/drivers");
const QString kShifts = QStringLiteral("/api/v3/driver_shifts");
const QString kBulk = QStringLiteral("/api/v3/orders/bulk_payments");

class DriverWrites : public HubStateFixture
{
protected:
    OrderHubServices hubServices() override
    {
        OrderHubServices services = HubStateFixture::hubServices();
        services.drivers = std::make_shared<DriversService>(sharedHttp());
        services.config = config;
        return services;
    }

    // Jo, out on shift 900 with a float of £20.00.
    static User jo()
    {
        User driver;
        driver.id = QStringLiteral("51");
        driver.name = QStringLiteral("Jo Brown");
        DriverShift shift;
        shift.id = QStringLiteral("900");
        shift.floatAmount = 20.0;
        driver.openShifts = QList<DriverShift> { shift };
        return driver;
    }

    testing_support::ManualClock clock;
    std::shared_ptr<AppConfig> config;
};

// --- A ready order given to a driver ------------------------------------------------------------

struct AssignCase
{
    const char *name;
    std::function<FakeResponse(std::shared_ptr<CompletionSignal>)> answer;
    const char *text;
};

void PrintTo(const AssignCase &c, std::ostream *os)
{
    *os << c.name;
}

class AssignDriver : public DriverWrites, public testing::WithParamInterface<AssignCase>
{
};

// Giving a ready order to a driver waits no longer than the hub's limit for a status change, and
// an outcome the server may have made is told as unknown for the order.
TEST_P(AssignDriver, TellsAnUnknownOutcomeWithinTheHubsLimit)
{
    statusChangeLimit = std::chrono::milliseconds(50);
    open({ hubOrder("7", 812, "readytodispatch", "paid", "ontheway") });
    const auto release = std::make_shared<CompletionSignal>();
    server.on("PUT", orderPath("7"), GetParam().answer(release));

    testing_support::awaitTask(
        hub->assignDriverForStatus(listed("7"), jo(), std::nullopt), std::chrono::seconds(5));
    ASSERT_EQ(server.requestsTo("PUT", orderPath("7")).size(), 1);
    EXPECT_EQ(server.requestsTo("PUT", orderPath("7")).first().body,
        QByteArray(R"({"order":{"order_status":"ontheway","driver_id":51}})"));
    EXPECT_EQ(
        toasts(), QStringList { QStringLiteral("toast: ") + QString::fromUtf8(GetParam().text) });
    release->finish();
}

INSTANTIATE_TEST_SUITE_P(Table, AssignDriver,
    testing::Values(AssignCase { "no_answer",
                        [](std::shared_ptr<CompletionSignal> release) {
                            return FakeResponse::json("{}", 500).until(std::move(release));
                        },
                        "Status unknown for order #812 \u2014 the server did not answer in time. "
                        "Check the order before trying again." },
        AssignCase { "bad_gateway",
            [](std::shared_ptr<CompletionSignal>) {
                return FakeResponse::text("<html>Bad gateway</html>", 502);
            },
            "Status unknown for order #812 \u2014 the server may have made the change. Check the "
            "order before trying again." },
        AssignCase { "cut_off",
            [](std::shared_ptr<CompletionSignal>) { return FakeResponse::cutOff(); },
            "Status unknown for order #812 \u2014 the server may have made the change. Check the "
            "order before trying again." }),
    [](const testing::TestParamInfo<AssignCase> &info) { return std::string(info.param.name); });

// --- A driver's cash ---------------------------------------------------------------------------

// One kind of a driver's cash write: how staff start it, where it goes, what the server answers
// when it is made, and what shows it made on a later read.
struct CashCase
{
    const char *name;
    QByteArray method;
    QString path;
    const char *unknownText;
    const char *madeText;
    const char *doneText; // after the retry goes through; empty: nothing is told
};

void PrintTo(const CashCase &c, std::ostream *os)
{
    *os << c.name;
}

class DriverCash : public DriverWrites, public testing::WithParamInterface<CashCase>
{
protected:
    void SetUp() override
    {
        open({ hubOrder("7", 812, "pending", "paid", "readytocollect") });
        ui.shiftAmount = name() == "float" ? 2000 : 3500;
        ui.collectAnswer = CollectShiftDialogResult { 2733, { 101, 102 }, QStringLiteral("cash") };
        serveMade(false);
        hub->showDrivers(true);
        ASSERT_TRUE(waitUntil([&] { return !hub->driversLoad().loading; }));
    }

    std::string name() const { return GetParam().name; }

    // What the server shows on a read: the write made or not.
    void serveMade(bool made)
    {
        DocShift open;
        open.id = "900";
        open.start = clock.now().addSecs(-3600);
        std::vector<DocDriver> drivers { DocDriver {
            "51", std::string("Jo Brown"), open, 0, 0, 0, "0.0" } };
        if (made && name() == "float") {
            DocShift started;
            started.id = "905";
            started.start = clock.now();
            started.floatText = "20.0";
            drivers.front().shift = started;
        }
        server.on("GET", kDrivers, FakeResponse::json(driversDocument(drivers)));
        DocShift shift = open;
        if (made && name() == "hand_in") {
            shift.end = clock.now();
        }
        server.on(
            "GET", kShifts + QStringLiteral("/900"), FakeResponse::json(shiftDocument(shift)));
        for (const char *id : { "101", "102" }) {
            HubOrder o = hubOrder(id, 1234, "delivered", made ? "paid" : "unpaid", std::nullopt);
            server.on("GET", orderPath(id), FakeResponse::json(hubOrderDocument(o)));
        }
    }

    // What the server answers a write that went through.
    FakeResponse made() const
    {
        if (name() == "collection") {
            return FakeResponse::json(
                hubPage({ hubOrder("101", 1234, "delivered", "paid", std::nullopt),
                    hubOrder("102", 1235, "delivered", "paid", std::nullopt) }));
        }
        DocShift shift;
        shift.id = name() == "float" ? "905" : "900";
        shift.start = clock.now();
        return FakeResponse::json(shiftDocument(shift));
    }

    QCoro::Task<void> act()
    {
        if (name() == "float") {
            return hub->startDriverShift(jo());
        }
        if (name() == "hand_in") {
            return hub->endDriverShift(jo());
        }
        return hub->collectDriverCash(jo());
    }

    QList<testing_support::RecordedRequest> writes() const
    {
        return server.requestsTo(GetParam().method, GetParam().path);
    }
};

// A write whose answer was lost, not shown on the server, is told as unknown for the driver with
// its amount; the same write again goes with the same body under the same request id.
TEST_P(DriverCash, ALostWriteStandsAndIsSentAgainUnderItsRequestId)
{
    server.enqueue(GetParam().method, GetParam().path, FakeResponse::cutOff());
    server.on(GetParam().method, GetParam().path, made());

    testing_support::awaitTask(act(), std::chrono::seconds(10));
    ASSERT_EQ(writes().size(), 1);
    EXPECT_FALSE(writes().first().header("Idempotency-Key").isEmpty());
    EXPECT_EQ(toasts(),
        QStringList { QStringLiteral("toast: ") + QString::fromUtf8(GetParam().unknownText) });
    EXPECT_EQ(ui.notices.last().tone, ScreenNotice::Tone::warning);

    clock.advance(std::chrono::seconds(90));
    ui.calls.clear();
    testing_support::awaitTask(act(), std::chrono::seconds(10));
    ASSERT_EQ(writes().size(), 2);
    EXPECT_EQ(writes().at(1).header("Idempotency-Key"), writes().first().header("Idempotency-Key"));
    EXPECT_EQ(writes().at(1).body, writes().first().body) << "the same body as the first try";
    const QString done = QString::fromUtf8(GetParam().doneText);
    EXPECT_EQ(toasts(),
        done.isEmpty() ? QStringList() : QStringList { QStringLiteral("toast: ") + done });
}

// A write whose answer was lost but which a read shows made is told as recorded, and stands no
// longer: the next write is a new one.
TEST_P(DriverCash, ALostWriteShownMadeIsRecorded)
{
    server.enqueue(GetParam().method, GetParam().path, FakeResponse::cutOff());
    server.on(GetParam().method, GetParam().path, made());
    serveMade(true);

    testing_support::awaitTask(act(), std::chrono::seconds(10));
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(toasts(),
        QStringList { QStringLiteral("toast: ") + QString::fromUtf8(GetParam().madeText) });
    EXPECT_EQ(ui.notices.last().tone, ScreenNotice::Tone::success);

    serveMade(false);
    testing_support::awaitTask(act(), std::chrono::seconds(10));
    ASSERT_EQ(writes().size(), 2);
    EXPECT_NE(writes().at(1).header("Idempotency-Key"), writes().first().header("Idempotency-Key"));
}

// A till whose preferences refuse the write cannot note the write: staff are asked before it
// goes, and a "no" sends nothing.
TEST_P(DriverCash, ATillThatCannotNoteTheWriteAsksBeforeSending)
{
    hub.reset();
    QTemporaryDir dir;
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
        QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
            .arg(server.baseUrl().toString())
            .toUtf8(),
        prefs);
    prefs->setFailWrites(true);
    open({ hubOrder("7", 812, "pending", "paid", "readytocollect") });
    hub->showDrivers(true);
    ASSERT_TRUE(waitUntil([&] { return !hub->driversLoad().loading; }));
    server.on(GetParam().method, GetParam().path, made());

    ui.confirmAnswer = false;
    testing_support::awaitTask(act(), std::chrono::seconds(10));
    EXPECT_EQ(ui.callsStartingWith(QStringLiteral("confirm: ")),
        QStringList { QStringLiteral("confirm: This till cannot note this payment") });
    EXPECT_TRUE(writes().isEmpty());

    ui.confirmAnswer = true;
    testing_support::awaitTask(act(), std::chrono::seconds(10));
    ASSERT_EQ(writes().size(), 1);
    EXPECT_FALSE(writes().first().header("Idempotency-Key").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, DriverCash,
    testing::Values(
        CashCase { "float", "POST", kShifts,
            "Shift start status unknown for Jo Brown \u2014 the float of \u00a320.00 may have been "
            "recorded. Check Jo Brown's shift before trying again.",
            "The float of \u00a320.00 for Jo Brown, whose answer was lost, is recorded.", "" },
        CashCase { "hand_in", "PUT", kShifts + QStringLiteral("/900"),
            "Shift end status unknown for Jo Brown \u2014 the \u00a335.00 handed in may have been "
            "recorded. Check Jo Brown's shift before trying again.",
            "The \u00a335.00 Jo Brown handed in at the end of the shift, whose answer was lost, is "
            "recorded.",
            "" },
        CashCase { "collection", "POST", kBulk,
            "Cash collection status unknown for Jo Brown \u2014 \u00a327.33 may have been "
            "recorded. Check Jo Brown's unpaid orders before recording again.",
            "The collection of \u00a327.33 from Jo Brown, whose answer was lost, is recorded.",
            "Recorded \u00a327.33 from Jo Brown" }),
    [](const testing::TestParamInfo<CashCase> &info) { return std::string(info.param.name); });

} // namespace
