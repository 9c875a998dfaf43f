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

} // namespace
