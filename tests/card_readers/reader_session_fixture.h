#pragma once

#include "server/json/reading_thread.h"
#include "services/server_reader_session.h"

#include "hand_timers.h"
#include "http_fixture.h"
#include "manual_clock.h"

#include <QAbstractEventDispatcher>
#include <QList>
#include <QRunnable>

#include <memory>
#include <stdexcept>

namespace card_readers_test {

using namespace std::chrono_literals;

// A reader session against the fake back office, with its waits driven by hand: the order the
// session reads back, what it told staff, and a short way to reach the requests it sent.
class ReaderSessionFixture : public http_test::HttpFixture
{
protected:
    ReaderSessionFixture()
    {
        timing.timers = timers;
        timing.clock = &clock;
        order.id = QStringLiteral("1234");
        order.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::unpaid);
        order.paymentDue = 12.5;
        order.total = 12.5;
    }
    // A session may still be waiting for an answer when its test ends (it keeps itself alive
    // until it is done): let that answer reach it while the clock and timers it was given exist.
    ~ReaderSessionFixture() override
    {
        testing_support::waitUntil([this] { return client->inFlightCount() == 0; }, 5s);
        // The reading thread takes one job at a time: once a marker queued behind the answers'
        // readings has come back, every reading before it has resumed its awaiter.
        auto back = std::make_shared<bool>(false);
        QAbstractEventDispatcher *here = QAbstractEventDispatcher::instance();
        reading_thread::start(QRunnable::create([back, here] {
            QMetaObject::invokeMethod(
                here, [back] { *back = true; }, Qt::QueuedConnection);
        }));
        testing_support::waitUntil([back] { return *back; }, 5s);
    }

    OrderFetcher fetcher()
    {
        return [this](QString id) -> QCoro::Task<Order> {
            ++orderReads;
            if (failOrderRead) {
                throw std::runtime_error("order read failed");
            }
            Order copy = order;
            copy.id = id;
            co_return copy;
        };
    }

    void listen(ServerReaderSession &session)
    {
        subscription
            = session.events().listen([this](const WiseposPaymentEvent &e) { seen.append(e); });
    }

    // Lets the event loop run until the fake has `count` requests to `path`.
    void waitForRequests(const QByteArray &method, const QString &path, int count)
    {
        testing_support::waitUntil(
            [&] {
                return server.requestsTo(method, QStringLiteral("/api/v3/") + path).size() >= count;
            },
            5s);
    }
    int requestsTo(const QByteArray &method, const QString &path) const
    {
        return int(server.requestsTo(method, QStringLiteral("/api/v3/") + path).size());
    }
    // Lets the event loop run until `count` events have been told.
    void waitForEvents(int count)
    {
        testing_support::waitUntil([&] { return seen.size() >= count; }, 5s);
    }
    // Fires the poll timer until a status answer has been read (a poll still running skips a
    // tick), then lets the session act on it.
    void pollOnce(const QString &)
    {
        const int before = *statusAnswered;
        for (int i = 0; i < 10 && *statusAnswered == before; ++i) {
            // The session arms the next poll once it has acted on the last answer, which a busy
            // machine may not have reached yet.
            testing_support::waitUntil([&] { return timers->isArmed(2s); }, 5s);
            ASSERT_TRUE(timers->fire(2s));
            testing_support::waitUntil([&] { return *statusAnswered > before; }, 1s);
        }
        ASSERT_GT(*statusAnswered, before);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // Lets answers already on their way be read.
    void settle()
    {
        testing_support::waitUntil([this] { return client->inFlightCount() == 0; }, 5s);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    QList<WiseposPhase> phases() const
    {
        QList<WiseposPhase> out;
        for (const WiseposPaymentEvent &e : seen) {
            out.append(e.phase);
        }
        return out;
    }
    QString lastMessage() const
    {
        return seen.isEmpty() ? QString() : seen.last().message.value_or(QString());
    }

    // Status answers read (or failed) so far, counted by the services under test.
    std::shared_ptr<int> statusAnswered = std::make_shared<int>(0);
    testing_support::ManualClock clock;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    ReaderSessionTiming timing;
    Order order;
    int orderReads = 0;
    bool failOrderRead = false;
    BroadcastStream<const Order &> orderUpdated;
    QList<WiseposPaymentEvent> seen;
    BroadcastStream<const WiseposPaymentEvent &>::Subscription subscription;
};

// A reader service that counts the status answers it has read, so tests know a poll has ended.
template<class Service> class StatusCounting : public Service
{
public:
    StatusCounting(std::shared_ptr<HttpService> http, std::shared_ptr<int> answered)
        : Service(std::move(http))
        , m_answered(std::move(answered))
    { }

    auto getStatus(QString id) -> decltype(std::declval<Service &>().getStatus(id)) override
    {
        std::exception_ptr failure;
        try {
            auto status = co_await Service::getStatus(id);
            ++*m_answered;
            co_return status;
        } catch (...) {
            failure = std::current_exception();
        }
        ++*m_answered;
        std::rethrow_exception(failure);
    }

private:
    std::shared_ptr<int> m_answered;
};

} // namespace card_readers_test
