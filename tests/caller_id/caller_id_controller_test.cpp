/*
 * Checks how CallerIdController decides which calls to show, look up or refuse. Most tests hand it
 * calls directly, with no channel, while fake customers answer, fail or hold the searches and a
 * manual clock moves through the time windows. A call first shows its number, then the search
 * supplies a customer and a read by id supplies the full record. A second fixture puts a real
 * channel between the controller and a fake back office, to see which settings changes open, keep
 * or close the socket. Settings must be applied, or start-up run, before calls count.
 */
#include "back_office_fixture.h"
#include "peripheral/caller_id_channel.h"
#include "server/dto/terminal_details.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/services/broadcast_service.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "fake_customers.h"
#include "fake_push_channel.h"
#include "hand_timers.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace std::chrono_literals;
using caller_id_test::customer;
using caller_id_test::FakeCustomers;
using testing_support::waitUntil;

namespace {

// Leaving popup out is not the same as passing false: with it unset the tests below expect calls
// to show, with false they expect them to be ignored.
TerminalDetails settings(bool callerId, std::optional<bool> popup = std::nullopt,
    std::optional<QString> type = std::nullopt)
{
    TerminalDetails record;
    record.callerId = callerId;
    record.callerIdPopup = popup;
    record.callerIdType = std::move(type);
    return record;
}

class CallerIdControllerTest : public ::testing::Test
{
protected:
    // Searches are set to find customer 41 whichever number is asked for, so tests tell callers
    // apart by number and not by customer. The record is a local that ends with the constructor,
    // so the controller may not go on reading it through this pointer.
    CallerIdControllerTest()
    {
        customers->found
            = { customer(QStringLiteral("41"), QStringLiteral("Ann"), QStringLiteral("Lee")) };
        const TerminalDetails on = settings(true);
        controller.applyTerminalSettings(&on);
    }

    // Brings a call in as the socket would, then gives the event loop a turn so that work queued
    // by the call can run. A held or slow search is still open afterwards, so tests that need its
    // answer wait for it themselves.
    void call(const QString &number, const QString &callId)
    {
        controller.onIncomingCall(number, callId, CallerIdSource::webSocket);
        testing_support::spin();
    }

    // Members are built in this order and destroyed in reverse: the clock is in place before the
    // controller exists and outlasts it, and the controller comes last because it is built from
    // the two above it.
    testing_support::ManualClock clock;
    std::shared_ptr<FakeCustomers> customers = std::make_shared<FakeCustomers>();
    std::shared_ptr<BroadcastService> bus = std::make_shared<BroadcastService>();
    CallerIdController controller { nullptr, customers, bus };
};

// What the operator does between the two calls: leave the pop-up standing, dismiss it, or open the
// customer from it.
enum class Then { nothing, close, open };

// A first call, what the operator did with it, the clock moved on, and a second call.
struct WindowCase
{
    const char *name;
    QString firstNumber;
    QString firstId;
    Then then;
    // Time between the operator's action and the second call, in milliseconds. Nothing moves the
    // clock between the first call and the action, so it is also the time since the first call.
    int advanceMs;
    QString secondNumber;
    QString secondId;
    // True when the second call must start a search of its own and take over the pop-up.
    bool secondAccepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures;
// without it the struct would be dumped as raw bytes.
void PrintTo(const WindowCase &c, std::ostream *os)
{
    *os << c.name;
}

// The shared fixture derives from plain Test, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class CallerIdWindows : public CallerIdControllerTest,
                        public ::testing::WithParamInterface<WindowCase>
{
};

// The searches serve as the evidence. The first call makes one, so a total of one means the second
// call was refused and two means it was taken. With a repeat after 14,999 ms the total stays 1;
// after 15,000 ms it is 2.
TEST_P(CallerIdWindows, DecideWhetherASecondCallShows)
{
    const WindowCase &c = GetParam();
    call(c.firstNumber, c.firstId);
    // Without this a row expecting a refusal could pass although the first call had never shown.
    ASSERT_TRUE(controller.isPopupVisible());
    if (c.then == Then::close) {
        controller.closePopup();
    } else if (c.then == Then::open) {
        controller.viewCustomerDetails();
    }
    // The clock moves after the operator's action, so the window under test is measured from the
    // dismissal or the opening.
    clock.advance(std::chrono::milliseconds(c.advanceMs));
    call(c.secondNumber, c.secondId);
    // This count works only for numbers long enough to be searched; a short one such as 12345
    // shows without a search and would look refused here.
    EXPECT_EQ(customers->searches.size(), c.secondAccepted ? 2 : 1);
    if (c.secondAccepted) {
        EXPECT_EQ(controller.incomingNumber(), c.secondNumber);
    }
}

// This and the next constant are one caller in two forms. The international form is searched as
// 7700900123, without +44 and the space, and the national form without its leading 0 gives the
// same digits.
const QString kMobile = QStringLiteral("+44 7700 900123");
const QString kMobileNational = QStringLiteral("07700900123");
const QString kLandline = QStringLiteral("01632 960001");

// Three windows are tried one millisecond before their end and exactly on it, and the end itself
// already lets the call through: an hour for a repeated call id, 15 s for a repeated number, 30 s
// after a dismissal. The call id rows change the number, so only the id can refuse them; the
// number rows change the id, so only the number can. In the last row both differ, and no time at
// all needs to pass.
INSTANTIATE_TEST_SUITE_P(Table, CallerIdWindows,
    ::testing::Values(WindowCase { "same_call_id_within_the_hour", kMobile, "c-1", Then::close,
                          3'599'999, kLandline, "c-1", false },
        WindowCase { "same_call_id_after_an_hour", kMobile, "c-1", Then::close, 3'600'000,
            kLandline, "c-1", true },
        WindowCase { "same_number_new_id_within_15s", kMobile, "c-1", Then::nothing, 14'999,
            kMobile, "c-2", false },
        WindowCase { "same_number_new_id_at_15s", kMobile, "c-1", Then::nothing, 15'000, kMobile,
            "c-2", true },
        WindowCase {
            "dismissed_within_30s", kMobile, "c-1", Then::close, 29'999, kMobile, "c-2", false },
        WindowCase {
            "dismissed_at_30s", kMobile, "c-1", Then::close, 30'000, kMobile, "c-2", true },
        WindowCase { "opened_within_30s_in_the_national_form", kMobile, "c-1", Then::open, 20'000,
            kMobileNational, "u-9", false },
        WindowCase {
            "another_caller_at_once", kMobile, "c-1", Then::nothing, 0, kLandline, "c-2", true }),
    testing_support::rowName);

// Blanks are trimmed before the number is judged. Three spaces leave nothing, so there is neither
// a pop-up nor a key; " 12345 " leaves five digits, which are too few to search but are still
// shown.
TEST_F(CallerIdControllerTest, AShortNumberShowsAtOnceWithoutASearchAndAnEmptyOneNothing)
{
    call(QStringLiteral("   "), QStringLiteral("c-0"));
    EXPECT_FALSE(controller.isPopupVisible());
    EXPECT_FALSE(controller.currentLookupKey());

    call(QStringLiteral(" 12345 "), QStringLiteral("c-1"));
    EXPECT_TRUE(controller.isPopupVisible());
    EXPECT_EQ(controller.incomingNumber(), QStringLiteral("12345"));
    // A number too short to search serves as its own key, in its trimmed form.
    EXPECT_EQ(controller.currentLookupKey(), QStringLiteral("12345"));
    EXPECT_FALSE(controller.customer());
    EXPECT_TRUE(customers->searches.isEmpty());
    EXPECT_EQ(controller.source(), CallerIdSource::webSocket);
}

// The look-up has two steps: the search by number finds customer 41, then a read by that id brings
// the fuller record, which replaces the search result.
TEST_F(CallerIdControllerTest, SearchThenEnrichmentFillTheCallOnShow)
{
    Customer full = customer(QStringLiteral("41"), QStringLiteral("Ann"), QStringLiteral("Lee"));
    full.lifetimeOrdersCount = 3;
    customers->full = full;
    call(kMobile, QStringLiteral("c-1"));
    EXPECT_EQ(customers->searches, QStringList { QStringLiteral("7700900123") });
    // Waiting for a customer alone could stop at the search result; the order count is set here
    // only on the full record, so it marks the end of the second step.
    ASSERT_TRUE(waitUntil(
        [&] { return controller.customer() && controller.customer()->lifetimeOrdersCount; }));
    EXPECT_EQ(customers->reads, QStringList { QStringLiteral("41") });
    EXPECT_TRUE(controller.isPopupVisible());
}

TEST_F(CallerIdControllerTest, FailedLookupsShowTheNumberAndKeepWhatWasFound)
{
    customers->readFails = true;
    call(kMobile, QStringLiteral("c-1"));
    ASSERT_TRUE(waitUntil([&] { return customers->reads.size() == 1; }));
    // A counted read is not yet a handled failure; this turn of the loop lets the failure reach
    // the controller before the customer is checked.
    testing_support::spin();
    ASSERT_TRUE(controller.customer()) << "the search result stays when the record cannot be read";
    EXPECT_EQ(controller.customer()->id, QStringLiteral("41"));

    // Ann is still the current customer here, so the last check also shows that she is not carried
    // over to the next caller when that caller's search fails.
    customers->searchFails = true;
    call(kLandline, QStringLiteral("c-2"));
    EXPECT_TRUE(controller.isPopupVisible());
    EXPECT_EQ(controller.incomingNumber(), kLandline);
    EXPECT_FALSE(controller.customer()) << "a failed search shows the caller as unknown";
}

// A lone caller shows at once, the number with no customer yet, while the search runs; the
// customer fills in when it answers.
TEST_F(CallerIdControllerTest, ACallShowsAtOnceAndItsCustomerWhenTheSearchAnswers)
{
    // Held searches stay unanswered until release(), which lets the test look at the state in
    // between.
    customers->holdSearches = true;
    call(kMobile, QStringLiteral("c-1"));
    EXPECT_TRUE(controller.isPopupVisible()) << "the number waits for no search";
    EXPECT_EQ(controller.incomingNumber(), kMobile);
    EXPECT_FALSE(controller.customer());
    // A caller being looked up and an unknown caller both have no customer; this flag is what
    // tells them apart.
    EXPECT_TRUE(controller.isLookingUp());
    customers->release();
    ASSERT_TRUE(waitUntil([&] { return controller.customer().has_value(); }));
    EXPECT_EQ(controller.customer()->id, QStringLiteral("41"));
    EXPECT_FALSE(controller.isLookingUp());
    EXPECT_TRUE(controller.isPopupVisible());

    // A failed search ends the looking up: the caller shows as unknown.
    customers->holdSearches = false;
    customers->searchFails = true;
    call(kLandline, QStringLiteral("c-2"));
    ASSERT_TRUE(waitUntil([&] { return !controller.isLookingUp(); }));
    EXPECT_FALSE(controller.customer());
    EXPECT_TRUE(controller.isPopupVisible());
}

// An answer may be used only while its own call is still the current one. Here it comes too late
// twice: once after another call took the pop-up, once after the pop-up was closed.
TEST_F(CallerIdControllerTest, ALateSearchChangesNothingAfterANewerCallOrADismissal)
{
    customers->holdSearches = true;
    call(kMobile, QStringLiteral("c-1"));
    // Five digits start no search, so the only answer that can arrive is the one for the first
    // call.
    call(QStringLiteral("12345"), QStringLiteral("c-2"));
    customers->release();
    ASSERT_TRUE(waitUntil([&] { return customers->held == 0; }));
    EXPECT_EQ(controller.incomingNumber(), QStringLiteral("12345"));
    EXPECT_FALSE(controller.customer());
    // The late answer must not lead to a read of the record either.
    EXPECT_TRUE(customers->reads.isEmpty());

    // Searches are still being held, so this one is open when the pop-up closes.
    call(kLandline, QStringLiteral("c-3"));
    controller.closePopup();
    customers->release();
    ASSERT_TRUE(waitUntil([&] { return customers->held == 0; }));
    EXPECT_FALSE(controller.isPopupVisible());
    EXPECT_FALSE(controller.customer());
    EXPECT_TRUE(controller.incomingNumber().isEmpty());
}

// A flood of calls is one search at a time: the one under way, then the latest; the calls in
// between are superseded, not searched.
TEST_F(CallerIdControllerTest, AFloodOfCallsKeepsOneSearchInFlight)
{
    customers->holdSearches = true;
    for (int i = 0; i < 500; ++i) {
        // Number and id differ on every pass, so no repeat window refuses a call: i = 0 gives
        // 07700 900000 and i = 499 gives 07700 900499.
        call(QStringLiteral("07700 9%1").arg(i, 5, 10, QLatin1Char('0')),
            QStringLiteral("f-%1").arg(i));
        ASSERT_LE(customers->held, 1) << "call " << i;
    }
    customers->release();
    // Answering the first search lets exactly one more start, and it is held in turn: two made,
    // one open. The 498 calls between the first and the last never reach the search.
    ASSERT_TRUE(waitUntil([&] { return customers->searches.size() == 2 && customers->held == 1; }));
    customers->release();
    ASSERT_TRUE(waitUntil([&] { return customers->held == 0 && controller.isPopupVisible(); }));
    EXPECT_EQ(customers->searches.size(), 2);
    EXPECT_EQ(controller.incomingNumber(), QStringLiteral("07700 900499"));
}

// A search that never answers holds no later call: the next caller shows at once (the number,
// no customer yet) and that caller's own search goes ahead once the stalled one's limit passed.
TEST_F(CallerIdControllerTest, AStalledSearchHoldsNoLaterCaller)
{
    // The limit is handed over at construction, so this test builds a controller of its own. The
    // fixture's controller shares the fake customers but gets no call here, so the searches
    // counted are all from this one.
    CallerIdControllerOptions options;
    options.searchLimit = 200ms;
    CallerIdController quick { nullptr, customers, bus, options };
    const TerminalDetails on = settings(true);
    quick.applyTerminalSettings(&on);
    customers->holdSearches = true;
    quick.onIncomingCall(kMobile, QStringLiteral("c-1"), CallerIdSource::webSocket);
    testing_support::spin();
    ASSERT_EQ(customers->held, 1);

    quick.onIncomingCall(kLandline, QStringLiteral("c-2"), CallerIdSource::webSocket);
    testing_support::spin();
    EXPECT_TRUE(quick.isPopupVisible()) << "the new caller shows at once";
    EXPECT_EQ(quick.incomingNumber(), kLandline);
    EXPECT_FALSE(quick.customer());

    // The first search never answers; the new caller's is answered at once.
    customers->holdSearches = false;
    // The limit of 200 ms is far below the 5 s allowed, so running out of time means the second
    // search was still waiting for the first.
    ASSERT_TRUE(waitUntil([&] { return quick.customer().has_value(); }, 5s))
        << "the new caller's search waits no longer than the stalled one's limit";
    EXPECT_EQ(customers->searches.size(), 2);
    // The one still held is the first caller's search; passing its limit freed the way for the
    // next without its ever being answered.
    EXPECT_EQ(customers->held, 1);
    EXPECT_EQ(quick.incomingNumber(), kLandline);
    EXPECT_EQ(quick.customer()->id, QStringLiteral("41"));
    // The stalled search ends as the transport would end it at last, before the test does.
    customers->release();
    EXPECT_TRUE(waitUntil([&] { return customers->held == 0; }));
    testing_support::spin();
}

// What the pop-up shows of a number has no control or direction characters (which would hide or
// reorder what staff read) and a bounded length.
TEST_F(CallerIdControllerTest, ANumberShowsWithoutControlOrDirectionCharacters)
{
    // The right-to-left override, the bell, the zero-width space and the line break all go, while
    // the ordinary space stays, which leaves 07700 900123.
    call(QStringLiteral("\u202E07700\u0007 900\u200B123\n"), QStringLiteral("c-1"));
    EXPECT_EQ(controller.incomingNumber(), QStringLiteral("07700 900123"));
    call(QStringLiteral("1").repeated(5000), QStringLiteral("c-2"));
    EXPECT_LE(controller.incomingNumber().size(), 40);
}

TEST_F(CallerIdControllerTest, OpenCustomerLeavesARequestAndAsksTheScreenOverTheBus)
{
    // Both lists are declared before the subscriptions that append to them by reference, so they
    // are destroyed after them.
    QList<BroadcastMessage> messages;
    QStringList published;
    auto listening = bus->subscribe([&](BroadcastMessage m) { messages.append(m); });
    auto customersHeard
        = bus->subscribeCustomer([&](const Customer &c) { published.append(*c.id); });
    // The read fails, so the customer that is opened and published is the one the search found.
    customers->readFails = true;
    call(kMobile, QStringLiteral("c-1"));
    ASSERT_TRUE(controller.customer());
    controller.viewCustomerDetails();
    EXPECT_FALSE(controller.isPopupVisible());
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QList<BroadcastMessage> { BroadcastMessage::openCustomerDetails });
    EXPECT_EQ(published, QStringList { QStringLiteral("41") });
    // The request is still there to be taken 29 s after the pop-up was opened.
    clock.advance(29s);
    const auto request = controller.takePendingOpen();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->customer->id, QStringLiteral("41"));
    EXPECT_EQ(request->phone, kMobile);
    // Taking the request clears it, so the same open cannot be carried out twice.
    EXPECT_FALSE(controller.takePendingOpen());

    // An unusable number leaves no phone, and no customer is published.
    call(QStringLiteral("12345"), QStringLiteral("c-2"));
    controller.viewCustomerDetails();
    const auto shortRequest = controller.takePendingOpen();
    ASSERT_TRUE(shortRequest);
    EXPECT_FALSE(shortRequest->customer);
    EXPECT_FALSE(shortRequest->phone);
    // The bus delivers in order: a customer published with this open would come before it.
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
    // Still only the customer from the first open.
    EXPECT_EQ(published.size(), 1);
}

TEST_F(CallerIdControllerTest, SettingsThatTurnTheCallOffDismissIt)
{
    call(kMobile, QStringLiteral("c-1"));
    ASSERT_TRUE(controller.isPopupVisible());
    // Only the pop-up is switched off: the controller stays enabled but drops the call that is
    // showing and ignores new ones.
    const TerminalDetails popupOff = settings(true, false);
    controller.applyTerminalSettings(&popupOff);
    EXPECT_FALSE(controller.isPopupVisible());
    EXPECT_TRUE(controller.isEnabled());
    call(kLandline, QStringLiteral("c-2"));
    EXPECT_FALSE(controller.isPopupVisible()) << "pop-up off: calls are ignored";

    const TerminalDetails on = settings(true);
    controller.applyTerminalSettings(&on);
    // After 29 s the 15 s repeat window is over and the call id is new, so only the 30 s dismissal
    // window can refuse this call.
    clock.advance(29s);
    call(kMobile, QStringLiteral("c-3"));
    EXPECT_FALSE(controller.isPopupVisible()) << "the settings' dismissal counts";
    // No record at all counts as caller ID switched off.
    controller.applyTerminalSettings(nullptr);
    EXPECT_FALSE(controller.isEnabled());
}

// The controller's settings drive its channel's socket at the back office.
class CallerIdSettingsSocket : public caller_id_test::BackOfficeTest
{
protected:
    // The terminal is registered before the channel is built on the same config. The timers are
    // the test's own, so it can see whether a reconnect is armed. Acknowledgements are collected
    // in a list, and the controller gets no bus.
    void SetUp() override
    {
        BackOfficeTest::SetUp();
        registerTerminal(QStringLiteral("k-1"));
        CallerIdChannel::Options options;
        options.timers = timers;
        channel = std::make_shared<CallerIdChannel>(
            config,
            [this](QString id) -> QCoro::Task<void> {
                acks.append(id);
                co_return;
            },
            options);
        controller = std::make_unique<CallerIdController>(channel, customers, nullptr);
    }

    // A frame sent down the open sockets is acknowledged only by a socket the channel listens
    // to: the live one it kept, or one opened in its place, which the back office counted before
    // the frame went.
    bool acknowledgedRoundTrip()
    {
        // Each probe has a new id, so an acknowledgement left from an earlier round trip cannot
        // satisfy the wait.
        const QString id = QStringLiteral("probe-%1").arg(++probes);
        backOffice.cable().sendToAll(QStringLiteral(R"({"message":{"id":"%1"}})").arg(id));
        return waitUntil([&] { return acks.contains(id); });
    }

    // Declared ahead of the channel, whose acknowledgement callback writes here through this
    // fixture, so the list is destroyed after it.
    QStringList acks;
    int probes = 0;
    std::shared_ptr<FakeCustomers> customers = std::make_shared<FakeCustomers>();
    std::shared_ptr<CallerIdChannel> channel;
    std::unique_ptr<CallerIdController> controller;
};

// Walks one controller through a series of records. accepted() counts the sockets opened so far
// and open() those still up, so a kept socket leaves accepted() alone and a replaced one raises it
// while open() returns to 1.
TEST_F(CallerIdSettingsSocket, TypeChangesReopenIdenticalRecordsLeaveAndOffCloses)
{
    const TerminalDetails first = settings(true, std::nullopt, QStringLiteral("cloud"));
    controller->applyTerminalSettings(&first);
    ASSERT_TRUE(waitUntil([&] { return open() == 1; }));

    controller->applyTerminalSettings(&first);
    // An unchanged count proves nothing until the change has had time to act; the round trip
    // provides that time and shows that a live socket is listening.
    ASSERT_TRUE(acknowledgedRoundTrip());
    EXPECT_EQ(accepted(), 1) << "an identical record leaves the live socket";

    const TerminalDetails retyped = settings(true, std::nullopt, QStringLiteral("usb"));
    controller->applyTerminalSettings(&retyped);
    ASSERT_TRUE(waitUntil([&] { return accepted() == 2 && open() == 1; }));

    const TerminalDetails popupOff = settings(true, false, QStringLiteral("usb"));
    controller->applyTerminalSettings(&popupOff);
    ASSERT_TRUE(acknowledgedRoundTrip());
    EXPECT_EQ(accepted(), 2) << "the pop-up switch keeps the socket";
    backOffice.cable().broadcast(QStringLiteral(R"({"channel":"CallcentreWebhooksChannel"})"),
        R"({"id":1,"body":{"number":"07700900123","call_id":"c-1"}})");
    // Acknowledged as it is read, just before the call is handed to the controller.
    ASSERT_TRUE(waitUntil([&] { return acks.contains(QStringLiteral("1")); }));
    EXPECT_FALSE(controller->isPopupVisible());
    EXPECT_TRUE(customers->searches.isEmpty());

    // The type stays usb, so the socket is kept. The call that follows has the number of the one
    // just ignored and still shows: an ignored call starts no repeat window.
    const TerminalDetails on = settings(true, std::nullopt, QStringLiteral("usb"));
    controller->applyTerminalSettings(&on);
    backOffice.cable().broadcast(QStringLiteral(R"({"channel":"CallcentreWebhooksChannel"})"),
        R"({"id":2,"body":{"number":"07700900123","call_id":"c-2"}})");
    ASSERT_TRUE(waitUntil([&] { return controller->isPopupVisible(); }));

    const TerminalDetails off = settings(false);
    // The pop-up goes at once, while the socket closes later and has to be waited for. After that
    // neither a wish to reconnect nor an armed timer may remain.
    controller->applyTerminalSettings(&off);
    EXPECT_FALSE(controller->isPopupVisible());
    ASSERT_TRUE(waitUntil([&] { return open() == 0; }));
    EXPECT_FALSE(channel->shouldReconnect());
    EXPECT_TRUE(timers->armed().empty());

    // The dismissal by the settings counts for 30 s.
    controller->applyTerminalSettings(&on);
    // Handed straight to the controller, so there is no socket to wait for. The id is new; the
    // number is the one the settings dismissed.
    controller->onIncomingCall(
        QStringLiteral("07700900123"), QStringLiteral("c-3"), CallerIdSource::webSocket);
    EXPECT_FALSE(controller->currentLookupKey());
}

TEST_F(CallerIdSettingsSocket, StartUpConnectsFromTheRegisteredRecord)
{
    testing_support::LogCapture logs;
    // The registered record is copied and the copy changed and registered in its place. No
    // settings are applied by hand: onInit() has to find them in the config.
    auto record = std::make_shared<TerminalDetails>(*config->terminalDetails());
    record->callerId = true;
    testing_support::awaitTask(config->registerTerminal(record));
    controller->onInit();
    ASSERT_TRUE(waitUntil([&] { return open() == 1; }));
    EXPECT_TRUE(controller->isEnabled());
    const QStringList lines = logs.linesWith(QStringLiteral("CallerIdController: "));
    EXPECT_TRUE(lines.contains(QStringLiteral("CallerIdController: Terminal settings - callerId: "
                                              "true, callerIdType: null, callerIdPopup: false")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("CallerIdController: Initialization complete"));
    // During start-up one further request to connect is expected to find the socket in place and
    // to say so in the log, while only one socket is open.
    EXPECT_EQ(logs.linesWith(QStringLiteral("Already connected")).size(), 1);

    controller->onClose();
    ASSERT_TRUE(waitUntil([&] { return open() == 0; }));
}

} // namespace
