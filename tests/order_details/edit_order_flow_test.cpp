/*
 * Runs the edit-order flow against a fake HTTP server and checks the request it sends, what it
 * broadcasts and how it reports failure. The fixture installs process-wide logging hooks and a
 * crash-report recorder, and feeds both streams of one broadcast service into a single event list.
 * A test scripts the server's answer first, then calls edit, which waits for the flow to end and
 * hands back its result.
 */
#include "shared/components/order_details/model/edit_order_flow.h"

#include "server/dto/order.h"
#include "server/order_service.h"
#include "shared/services/broadcast_service.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"

#include "http_fixture.h"
#include "row_name.h"

#include "platform/crash_report_recorder.h"

namespace {

using testing_support::awaitTask;
using testing_support::FakeResponse;

constexpr const char *kCartAnswer = R"({"data":{"id":"101","type":"order","attributes":{
    "order_id":5001,"created_at":"2026-12-14T10:00:00Z","order_status":"cart"},"relationships":{}}})";

class EditOrderFlowTest : public http_test::HttpFixture
{
protected:
    EditOrderFlowTest()
    {
        // The hooks capture this fixture, so the destructor has to replace them before the
        // fixture's members go.
        utils::LoggingHooks hooks;
        hooks.configurationReady = [] { return true; };
        hooks.terminalLoggingEnabled = [this] { return loggingOn; };
        hooks.staffMessage = [](const std::exception_ptr &) {
            return QStringLiteral("The order could not be changed");
        };
        hooks.showErrorToast = [this](const QString &text) { toasts << text; };
        utils::installLoggingHooks(hooks);
        platform::CrashReportClient::install(&recorder);
    }
    ~EditOrderFlowTest() override
    {
        // The recorder is a member and is destroyed after this body, so the global pointer to it
        // is cleared first.
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
    }

    bool edit(const QString &orderId)
    {
        edit_order_flow::Services services;
        services.orders = std::make_shared<OrderService>(sharedHttp(), nullptr);
        services.bus = bus;
        // Read through the flag at call time, so a test may set loggingOn at any point before
        // edit.
        services.loggingEnabled = [this] { return loggingOn; };
        const bool done = awaitTask(edit_order_flow::editOrder(services, orderId));
        testing_support::spin();
        return done;
    }

    // The reports that carry the flow's hint.
    QList<platform::ReportEvent> hinted() const
    {
        QList<platform::ReportEvent> out;
        for (const platform::ReportEvent &e : recorder.events()) {
            // Reports with another location, or none, are skipped, so a count of one means one
            // report from this flow.
            if (e.hint.value(QStringLiteral("location")) == QStringLiteral("editOrder")) {
                out << e;
            }
        }
        return out;
    }

    platform::RecordingCrashReportClient recorder;
    // The bus and the event list stand above the subscriptions because members are built in
    // declaration order and destroyed in reverse: the handlers are gone before the list they write
    // to.
    std::shared_ptr<BroadcastService> bus = std::make_shared<BroadcastService>();
    QStringList events;
    BroadcastService::MessageStream::Subscription messagesHeard
        = bus->subscribe([this](BroadcastMessage m) {
              events << (m == BroadcastMessage::toggleOrderHub ? "toggleOrderHub" : "other");
          });
    BroadcastService::OrderStream::Subscription ordersHeard = bus->subscribeOrder(
        [this](const Order &o) { events << "order " + o.id + " " + QString::number(o.orderId); });
    QStringList toasts;
    bool loggingOn = false;
};

TEST_F(EditOrderFlowTest, SetsTheOrderToCartThenBroadcastsItThenLeavesTheHub)
{
    server.on("PUT", "/api/v3/orders/101", FakeResponse::json(kCartAnswer));
    EXPECT_TRUE(edit(QStringLiteral("101")));

    const auto sent = server.requestsTo("PUT", "/api/v3/orders/101");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].body, QByteArray(R"({"order":{"order_status":"cart"}})"));
    // Both streams append to this list, so the comparison also fixes the sequence: the changed
    // order goes out before the hub is told to toggle.
    EXPECT_EQ(events, QStringList({ "order 101 5001", "toggleOrderHub" }));
    EXPECT_TRUE(toasts.isEmpty());
}

struct EditFailureCase
{
    const char *name;
    FakeResponse answer;
};

class EditOrderFailure : public EditOrderFlowTest,
                         public ::testing::WithParamInterface<EditFailureCase>
{
};

TEST_P(EditOrderFailure, ShowsAToastAndBroadcastsNothing)
{
    server.on("PUT", "/api/v3/orders/101", GetParam().answer);
    loggingOn = true;
    EXPECT_FALSE(edit(QStringLiteral("101")));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(toasts, QStringList({ "The order could not be changed" }));
    const auto reports = hinted();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].hint.value(QStringLiteral("orderId")).toString(), QStringLiteral("101"));
}

// The last row is well-formed JSON with an empty list where an order should be, so an answer that
// cannot be read as an order must fail like an error status.
INSTANTIATE_TEST_SUITE_P(Table, EditOrderFailure,
    ::testing::Values(
        EditFailureCase { "unprocessable",
            FakeResponse::json(R"({"errors":[{"detail":"Order is already paid"}]})", 422) },
        EditFailureCase { "server_error", FakeResponse::json("{}", 500) },
        EditFailureCase { "not_an_order", FakeResponse::json(R"({"data":[]})") }),
    testing_support::rowName);

// loggingOn keeps its initial false here, so the failure leaves no hinted report, yet the toast
// must still appear.
TEST_F(EditOrderFlowTest, FailureIsReportedWithItsHintOnlyWhileLoggingIsOn)
{
    server.on("PUT", "/api/v3/orders/101", FakeResponse::json("{}", 422));
    EXPECT_FALSE(edit(QStringLiteral("101")));
    EXPECT_TRUE(hinted().isEmpty());
    EXPECT_EQ(toasts.size(), 1);
}

} // namespace
