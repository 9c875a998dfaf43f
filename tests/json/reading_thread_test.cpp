// The reading thread: readings run off the awaiting thread, come back in the order they were
// asked for, carry their failures back as they were thrown, and leave what they owned (a parsed
// document) to be freed on the reading thread.
#include "await.h"

#include "server/json/json_errors.h"
#include "server/json/reading_thread.h"
#include "server/json/server_document.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <coroutine>
#include <exception>
#include <malloc.h>
#include <memory>

#include <gtest/gtest.h>

using testing_support::awaitTask;
using namespace std::chrono_literals;

namespace {

// Notes the thread it is destroyed on.
struct DestroyedOn
{
    explicit DestroyedOn(std::shared_ptr<std::atomic<QThread *>> into)
        : m_into(std::move(into))
    { }
    DestroyedOn(DestroyedOn &&) = default;
    ~DestroyedOn()
    {
        if (m_into) {
            m_into->store(QThread::currentThread());
        }
    }

private:
    std::shared_ptr<std::atomic<QThread *>> m_into;
};

TEST(ReadingThread, ReadsOffTheAwaitingThreadAndFreesWhatTheReadingOwnedThere)
{
    auto destroyedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
    auto read = [owned = DestroyedOn(destroyedOn),
                    bytes = QByteArray(R"({"data":[{"type":"order","id":"7"}]})")] {
        const ServerDocument document = ServerDocument::parse(bytes);
        return std::pair(reading_thread::isReadingThread(), document.resources().at(0).id().text());
    };
    const auto [onReadingThread, id] = awaitTask(reading_thread::run(std::move(read)));
    EXPECT_TRUE(onReadingThread);
    EXPECT_FALSE(reading_thread::isReadingThread());
    EXPECT_EQ(id, QStringLiteral("7"));
    ASSERT_NE(destroyedOn->load(), nullptr);
    EXPECT_NE(destroyedOn->load(), QThread::currentThread());
}

TEST(ReadingThread, AFailureComesBackAsThrown)
{
    auto read = [] { return ServerDocument::parse(QByteArrayView("[1, 2")).isList(); };
    EXPECT_THROW(awaitTask(reading_thread::run(std::move(read))), JsonFormatError);
}

TEST(ReadingThread, ReadingsFinishInTheOrderTheyWereAskedFor)
{
    QList<int> finished;
    QSemaphore firstMayEnd;
    auto one = [&finished, &firstMayEnd](int n) -> QCoro::Task<void> {
        auto read = [n, &firstMayEnd] {
            // The first reading is the longest: it must still come back first.
            if (n == 0) {
                firstMayEnd.acquire();
            }
            return n;
        };
        finished.append(co_await reading_thread::run(std::move(read)));
    };
    auto a = one(0);
    auto b = one(1);
    auto c = one(2);
    firstMayEnd.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.size() == 3; }, 10s));
    EXPECT_EQ(finished, (QList<int> { 0, 1, 2 }));
}

// A coroutine that starts at once and stays, even once finished, until its holder destroys it.
struct HeldCoroutine
{
    struct promise_type
    {
        HeldCoroutine get_return_object()
        {
            return { std::coroutine_handle<promise_type>::from_promise(*this) };
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Awaits a reading that waits for `mayEnd`, noting in `resumed` that it came back.
HeldCoroutine awaitHeldReading(QSemaphore *started, QSemaphore *mayEnd, std::atomic<bool> *resumed)
{
    auto read = [started, mayEnd] {
        started->release();
        mayEnd->acquire();
        return 1;
    };
    reading_thread::Awaiter<decltype(read)> reading(std::move(read));
    co_await reading;
    resumed->store(true);
}

// Freed memory is overwritten while it lives, so a use after free fails at once.
class FreedMemoryOverwritten
{
public:
    FreedMemoryOverwritten() { mallopt(M_PERTURB, 0xa5); }
    ~FreedMemoryOverwritten() { mallopt(M_PERTURB, 0); }
    FreedMemoryOverwritten(const FreedMemoryOverwritten &) = delete;
    FreedMemoryOverwritten &operator=(const FreedMemoryOverwritten &) = delete;
};

// The program closing while a page is read: the reading ends after the thread that awaited it
// has ended with its event loop, and hands nothing back to the loop that is gone.
TEST(ReadingThread, AReadingEndingAfterItsAwaitingLoopIsGoneHandsNothingBack)
{
    const FreedMemoryOverwritten overwritten;
    QSemaphore started;
    QSemaphore mayEnd;
    std::atomic<bool> resumed = false;
    std::coroutine_handle<> held;
    QThread awaiting;
    awaiting.start();
    auto *context = new QObject;
    context->moveToThread(&awaiting);
    QObject::connect(&awaiting, &QThread::finished, context, &QObject::deleteLater);
    QMetaObject::invokeMethod(
        context, [&] { held = awaitHeldReading(&started, &mayEnd, &resumed).handle; },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(started.tryAcquire(1, 10000));
    awaiting.quit();
    ASSERT_TRUE(awaiting.wait(10000));

    // The loop is gone with its thread; the reading ends now, and the next one ends after it.
    mayEnd.release();
    EXPECT_EQ(awaitTask(reading_thread::run([] { return 2; })), 2);
    EXPECT_FALSE(resumed.load());
    held.destroy();
}

} // namespace
