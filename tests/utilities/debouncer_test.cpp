#include "debouncer.h"

#include "await.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

TEST(DebouncerTest, RunsOnlyTheLastActionOnce)
{
    Debouncer debouncer(40);
    QStringList ran;
    for (const char *name : { "a", "b", "c" })
        debouncer.run([&ran, name] { ran << QString::fromLatin1(name); });
    EXPECT_TRUE(ran.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !ran.isEmpty(); }, 2s));
    // Nothing is left armed, so nothing more can run: let what is queued run and look.
    EXPECT_FALSE(debouncer.pending());
    spin();
    EXPECT_EQ(ran, QStringList { QStringLiteral("c") });
}

TEST(DebouncerTest, DisposeDropsTheWaitingActionAndLeavesItUsable)
{
    Debouncer debouncer(20);
    int ran = 0;
    debouncer.run([&] { ran += 1; });
    debouncer.dispose();
    EXPECT_FALSE(debouncer.pending());
    spin();
    EXPECT_EQ(ran, 0);
    debouncer.run([&] { ran += 10; });
    ASSERT_TRUE(waitUntil([&] { return ran != 0; }, 2s));
    EXPECT_EQ(ran, 10);
}

TEST(DebouncerTest, AnActionMayHandInTheNextOne)
{
    Debouncer debouncer(10);
    int ran = 0;
    debouncer.run([&] {
        ++ran;
        debouncer.run([&] { ++ran; });
    });
    ASSERT_TRUE(waitUntil([&] { return ran == 2; }, 2s));
    EXPECT_FALSE(debouncer.pending());
    spin();
    EXPECT_EQ(ran, 2);
}

TEST(KeyedDebouncerTest, EachKeyRunsItsLastActionOnce)
{
    KeyedDebouncer debouncer;
    QStringList ran;
    debouncer.debounce(QStringLiteral("tag"), 30, [&] { ran << QStringLiteral("tag-1"); });
    debouncer.debounce(QStringLiteral("notes"), 30, [&] { ran << QStringLiteral("notes-1"); });
    debouncer.debounce(QStringLiteral("tag"), 30, [&] { ran << QStringLiteral("tag-2"); });
    debouncer.debounce(QStringLiteral("notes"), 30, [&] { ran << QStringLiteral("notes-2"); });
    // A new delay for a key replaces its waiting action as well.
    debouncer.debounce(QStringLiteral("tag"), 10, [&] { ran << QStringLiteral("tag-3"); });
    ASSERT_TRUE(waitUntil([&] { return ran.size() >= 2; }, 2s));
    EXPECT_FALSE(debouncer.pending(QStringLiteral("tag")));
    EXPECT_FALSE(debouncer.pending(QStringLiteral("notes")));
    spin();
    ran.sort();
    EXPECT_EQ(ran, (QStringList { QStringLiteral("notes-2"), QStringLiteral("tag-3") }));
}

TEST(KeyedDebouncerTest, CancelStopsOnlyItsKey)
{
    KeyedDebouncer debouncer;
    QStringList ran;
    debouncer.debounce(QStringLiteral("a"), 20, [&] { ran << QStringLiteral("a"); });
    debouncer.debounce(QStringLiteral("b"), 20, [&] { ran << QStringLiteral("b"); });
    debouncer.cancel(QStringLiteral("a"));
    EXPECT_FALSE(debouncer.pending(QStringLiteral("a")));
    EXPECT_TRUE(debouncer.pending(QStringLiteral("b")));
    ASSERT_TRUE(waitUntil([&] { return !ran.isEmpty(); }, 2s));
    EXPECT_FALSE(debouncer.pending(QStringLiteral("a")));
    EXPECT_FALSE(debouncer.pending(QStringLiteral("b")));
    spin();
    EXPECT_EQ(ran, QStringList { QStringLiteral("b") });

    debouncer.debounce(QStringLiteral("a"), 10, [&] { ran << QStringLiteral("a"); });
    debouncer.cancelAll();
    EXPECT_FALSE(debouncer.pending(QStringLiteral("a")));
    spin();
    EXPECT_EQ(ran, QStringList { QStringLiteral("b") });
}

} // namespace
