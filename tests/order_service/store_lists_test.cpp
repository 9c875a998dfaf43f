/*
 * Checks that the payment methods and note values read from the server are kept for the whole
 * process, per terminal, so that a later call, even through another service object, sends no new
 * request. The tests with parameters run once for each list, with the route, answer and reader
 * taken from the row. The fake server counts the requests, and that count after a read shows
 * whether the answer was kept. The last test checks the parsed fields instead.
 */
#include "order_service_fixture.h"

#include "utils/completion_signal.h"

#include "row_name.h"

#include <functional>

namespace {

using namespace order_service_test;
using namespace std::chrono_literals;

// The two lists the service keeps for the process: what is asked, and how many entries the
// answer of the fixture gives.
struct StoreListCase
{
    const char *name;
    const char *path;
    const char *answer;
    int entries;
    std::function<QCoro::Task<int>(OrderService &)> read;
};

// GoogleTest finds this overload through the argument's type and prints the row's name in a
// failure, not the bytes of the struct.
void PrintTo(const StoreListCase &c, std::ostream *os)
{
    *os << c.name;
}

// The two lists have different element types, so each reader reduces its list to a count and fits
// the one signature the table holds.
QCoro::Task<int> tenderCount(OrderService &s)
{
    co_return int((co_await s.getPaymentMethods()).size());
}

QCoro::Task<int> noteValueCount(OrderService &s)
{
    co_return int((co_await s.getNoteValues()).size());
}

class StoreListsTest : public OrderServiceFixture,
                       public ::testing::WithParamInterface<StoreListCase>
{
protected:
    int read(OrderService &service) { return awaitTask(GetParam().read(service), 10s); }
    int asked() const
    {
        return int(server.requestsTo("GET", QStringLiteral("/api/v3/") + GetParam().path).size());
    }
    void answerWith(FakeResponse response)
    {
        server.on("GET", QStringLiteral("/api/v3/") + GetParam().path, std::move(response));
    }

    QString terminal = QStringLiteral("t1");
    OrderService::TerminalKey terminalKey()
    {
        // The lambda reads the member at each call, so assigning terminal later re-pairs a service
        // that already exists. It captures the fixture, which must outlive the service.
        return [this] { return terminal; };
    }
};

TEST_P(StoreListsTest, AskedOnceForEveryInstance)
{
    answerWith(FakeResponse::json(GetParam().answer));
    OrderService first = makeService(terminalKey());
    EXPECT_EQ(read(first), GetParam().entries);
    OrderService second = makeService(terminalKey());
    EXPECT_EQ(read(second), GetParam().entries);
    // A count of 1 also relies on no list being kept for "t1" when the test starts.
    EXPECT_EQ(asked(), 1);
}

TEST_P(StoreListsTest, AFailedReadKeepsNothingAndTheNextCallAsksAgain)
{
    OrderService service = makeService(terminalKey());
    // One answer fails by its status, the other arrives as JSON whose "data" is an object and not
    // a list; neither may be kept as an empty list.
    const FakeResponse failing[]
        = { FakeResponse::json(R"({"success":false})", 503), FakeResponse::json(R"({"data":{}})") };
    for (const FakeResponse &answer : failing) {
        answerWith(answer);
        EXPECT_NE(failureOf(GetParam().read(service)), nullptr) << answer.body.constData();
    }
    answerWith(FakeResponse::json(GetParam().answer));
    EXPECT_EQ(read(service), GetParam().entries);
    EXPECT_EQ(read(service), GetParam().entries);
    // Two failed requests and one good one make 3; the last read came from the kept list.
    EXPECT_EQ(asked(), 3);
}

// A terminal paired again (another id, or the same id forgotten and stored again) must not use
// the lists of the store it served before.
TEST_P(StoreListsTest, KeptPerTerminalAndForgottenOnPairing)
{
    answerWith(FakeResponse::json(GetParam().answer));
    OrderService service = makeService(terminalKey());
    read(service);
    terminal = QStringLiteral("t2");
    read(service);
    EXPECT_EQ(asked(), 2);
    read(service);
    EXPECT_EQ(asked(), 2);

    OrderService::forgetStoreLists();
    read(service);
    EXPECT_EQ(asked(), 3);
}

// An answer asked for before the terminal was paired again arrives after it: it is handed to its
// caller but not kept.
TEST_P(StoreListsTest, AnAnswerInFlightWhenForgottenIsNotKept)
{
    const auto answer = std::make_shared<CompletionSignal>();
    answerWith(FakeResponse::json(GetParam().answer).until(answer));
    OrderService service = makeService(terminalKey());
    QCoro::Task<int> inFlight = GetParam().read(service);
    // The request must have reached the server before the lists are forgotten. Otherwise it could
    // start after the forgetting, and its answer would rightly be kept.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1; }));
    OrderService::forgetStoreLists();
    answer->finish();
    EXPECT_EQ(awaitTask(std::move(inFlight), 10s), GetParam().entries);
    answerWith(FakeResponse::json(GetParam().answer));
    read(service);
    // The request in flight and the fresh one make 2; a count of 1 would mean the late answer had
    // been stored.
    EXPECT_EQ(asked(), 2);
}

INSTANTIATE_TEST_SUITE_P(Lists, StoreListsTest,
    ::testing::Values(
        StoreListCase { "tenders", "payment_methods", kTendersAnswer, 2, tenderCount },
        StoreListCase { "note values", "note_values", kNoteValuesAnswer, 2, noteValueCount }),
    testing_support::rowName);

TEST_F(OrderServiceFixture, TendersAndNoteValuesReadTheirAttributes)
{
    server.on("GET", "/api/v3/payment_methods", FakeResponse::json(kTendersAnswer));
    server.on("GET", "/api/v3/note_values", FakeResponse::json(kNoteValuesAnswer));
    OrderService service = makeService();
    const QList<PaymentMethodDto> tenders = awaitTask(service.getPaymentMethods());
    ASSERT_EQ(tenders.size(), 2); // the one with a text "id" is left out
    EXPECT_EQ(tenders.at(0).id, 1);
    EXPECT_EQ(tenders.at(0).paymentName, QStringLiteral("Cash"));
    EXPECT_EQ(tenders.at(1).id, 3);
    EXPECT_EQ(tenders.at(1).paymentType, QStringLiteral("card"));
    const QList<NoteValue> notes = awaitTask(service.getNoteValues());
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.at(0).value, 5);
    EXPECT_EQ(notes.at(1).value, 10);
}

} // namespace
