/*
 * Checks how the card reader resolver turns a saved choice, a Viva terminal list and a Stripe
 * reader list into the reader to use. Scripted services stand behind both lists: they count their
 * calls and can fail or be held until the test lets them answer. The saved choice goes through a
 * config kept in a temporary folder. Tables cover the choices, the app route and the display
 * names, while single tests cover shared requests, the time-out, failures and invalidate(). A
 * scripted call reads its fields when it starts, so they must be set before the resolver asks.
 */
#include "services/card_reader_resolver.h"
#include "services/stripe_terminal_reader_service.h"
#include "services/viva_terminal_service.h"

#include "config/app_config.h"
#include "utils/completion_signal.h"

#include "await.h"
#include "config_asset.h"
#include "hand_timers.h"
#include "log_capture.h"
#include "row_name.h"

#include <QCoroSignal>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

// An answer the test releases by hand, or a failure.
struct HeldAnswer
{
    std::shared_ptr<CompletionSignal> release = std::make_shared<CompletionSignal>();
    bool fail = false;
};

class ScriptedVivaTerminals : public VivaTerminalService
{
public:
    ScriptedVivaTerminals()
        : VivaTerminalService(nullptr)
    { }

    QCoro::Task<VivaTerminalList> getTerminals() override
    {
        ++calls;
        // The answer, the failure flag and the hold are copied before the wait, so a test can
        // change the fields for the next call while this one is suspended. The local copy of the
        // hold also keeps the signal object alive if the test resets held meanwhile.
        const VivaTerminalList answer = list;
        const bool fail = failNext;
        const std::shared_ptr<CompletionSignal> hold = held;
        // A hold that has already finished is passed straight through, because waiting for a
        // signal emitted in the past would not end.
        if (hold && !hold->finished()) {
            co_await qCoro(hold.get(), &CompletionSignal::done);
        }
        if (fail) {
            throw std::runtime_error("connection refused");
        }
        co_return answer;
    }

    VivaTerminalList list;
    bool failNext = false;
    std::shared_ptr<CompletionSignal> held;
    int calls = 0;
};

class ScriptedReaders : public StripeTerminalReaderService
{
public:
    ScriptedReaders()
        : StripeTerminalReaderService(nullptr)
    { }

    QCoro::Task<QList<TerminalReader>> getReaders(bool sync) override
    {
        ++calls;
        // Once set it stays set, so one check at the end covers every call made by the test.
        syncAsked = syncAsked || sync;
        const QList<TerminalReader> answer = list;
        const bool fail = failNext;
        const std::shared_ptr<CompletionSignal> hold = held;
        if (hold && !hold->finished()) {
            co_await qCoro(hold.get(), &CompletionSignal::done);
        }
        if (fail) {
            throw std::runtime_error("connection refused");
        }
        co_return answer;
    }

    QList<TerminalReader> list;
    bool failNext = false;
    bool syncAsked = false;
    std::shared_ptr<CompletionSignal> held;
    int calls = 0;
};

VivaTerminal vivaTerminalOf(
    const char *id, const char *terminalId, const char *label, bool app = false)
{
    VivaTerminal t;
    t.id = QString::fromUtf8(id);
    t.terminalId = QString::fromUtf8(terminalId);
    t.label = QString::fromUtf8(label);
    t.appRoute = app;
    return t;
}

VivaTerminalList vivaListOf(const char *provider, QList<VivaTerminal> terminals)
{
    VivaTerminalList l;
    l.provider = QString::fromUtf8(provider);
    l.terminals = std::move(terminals);
    return l;
}

TerminalReader readerOf(const char *id, const char *label, std::optional<QString> serial = {})
{
    TerminalReader r;
    r.id = QString::fromUtf8(id);
    r.label = QString::fromUtf8(label);
    r.serialNumber = std::move(serial);
    return r;
}

CardReaderSelection selectionOf(const char *mode, const char *id, const char *label)
{
    CardReaderSelection s;
    s.mode = QString::fromUtf8(mode);
    s.readerId = QString::fromUtf8(id);
    s.readerLabel = QString::fromUtf8(label);
    return s;
}

class ResolverTest : public ::testing::Test
{
protected:
    // Waits for the config to finish the change, so the choice is in place before the resolver
    // reads it.
    void save(const CardReaderSelection &s) { awaitTask(config->setCardReaderSelection(s)); }

    std::optional<CardReaderSelection> resolve() { return awaitTask(resolver.resolve(), 5s); }

    // Comes first because the config takes its path from it; being destroyed last, the folder also
    // outlives the config and the resolver.
    QTemporaryDir dir;
    std::shared_ptr<AppConfig> config
        = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            R"({"apiUrl":"http://127.0.0.1:9/","useWebSockets":false})");
    std::shared_ptr<ScriptedVivaTerminals> viva = std::make_shared<ScriptedVivaTerminals>();
    std::shared_ptr<ScriptedReaders> readers = std::make_shared<ScriptedReaders>();
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    // Must stay below the members it is built from, since members are initialised in the order
    // they are declared. The 6s is the list time-out, which the stalled-list test fires by hand
    // instead of waiting for it.
    CardReaderResolver resolver { config, readers, viva, 6s, timers };
};

// What resolve gives and saves for the saved choice and the two lists.
struct ResolveCase
{
    const char *name;
    std::optional<CardReaderSelection> saved;
    VivaTerminalList viva;
    QList<TerminalReader> readers;
    std::optional<CardReaderSelection> expected;
    // Can differ from expected: with a saved Viva choice and a Stripe provider, the single Stripe
    // reader is used for now but the saved Viva choice is left in the config.
    std::optional<CardReaderSelection> savedAfter;
    // 0 means the saved choice was enough, 1 that the Viva list settled it, and 2 that the Stripe
    // list was needed as well.
    int requests; // list requests sent, both lists together
};

// GoogleTest finds this overload by argument type and prints the row's name in a failure message
// instead of the bytes of the struct.
void PrintTo(const ResolveCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResolveTableTest : public ResolverTest, public ::testing::WithParamInterface<ResolveCase>
{
};

TEST_P(ResolveTableTest, ChoosesAndSaves)
{
    const ResolveCase &c = GetParam();
    if (c.saved) {
        save(*c.saved);
    }
    viva->list = c.viva;
    readers->list = c.readers;
    EXPECT_EQ(resolve(), c.expected);
    EXPECT_EQ(config->cardReaderSelection(), c.savedAfter);
    EXPECT_EQ(viva->calls + readers->calls, c.requests);
    // Whichever way the choice was reached, it has to work from the plain reader list; a single
    // request with sync set fails the row.
    EXPECT_FALSE(readers->syncAsked);
}

// The spaces around the label let the first row prove the trimming: "  Front  " has to be saved as
// "Front".
const VivaTerminal kFront = vivaTerminalOf("11", "T-1", "  Front  ");
// The empty label is carried into a Stripe choice as it is: the saved label is "", not the id
// tmr_1 that readerDisplayName would show.
const TerminalReader kCounter = readerOf("tmr_1", "");

// With nothing saved, a single Viva terminal wins, then a single Stripe reader, and otherwise
// nothing is chosen or saved. For example, terminals 11 and 12 with reader tmr_1 leave Viva
// undecided, so the reader is taken with mode wisepos after 2 requests. A saved Viva choice still
// costs 1 request, because the provider has to be known before it is used; the other saved modes
// cost none.
INSTANTIATE_TEST_SUITE_P(Table, ResolveTableTest,
    ::testing::Values(
        ResolveCase { "one viva terminal is chosen by its record id and trimmed name", {},
            vivaListOf("viva", { kFront }), {}, selectionOf("viva", "11", "Front"),
            selectionOf("viva", "11", "Front"), 1 },
        ResolveCase { "a blank label names the terminal by its terminal id", {},
            vivaListOf("viva", { vivaTerminalOf("11", "T-1", "  ") }), {},
            selectionOf("viva", "11", "T-1"), selectionOf("viva", "11", "T-1"), 1 },
        ResolveCase { "two viva terminals fall to the one stripe reader", {},
            vivaListOf("viva", { kFront, vivaTerminalOf("12", "T-2", "Back") }), { kCounter },
            selectionOf("wisepos", "tmr_1", ""), selectionOf("wisepos", "tmr_1", ""), 2 },
        ResolveCase { "no reader is guessed among two", {}, vivaListOf("stripe", {}),
            { kCounter, readerOf("tmr_2", "Bar") }, std::nullopt, std::nullopt, 2 },
        ResolveCase {
            "no readers at all", {}, vivaListOf("stripe", {}), {}, std::nullopt, std::nullopt, 2 },
        ResolveCase { "a saved viva choice while the provider is stripe is not changed",
            selectionOf("viva", "11", "Front"), vivaListOf("stripe", {}), { kCounter },
            selectionOf("wisepos", "tmr_1", ""), selectionOf("viva", "11", "Front"), 2 },
        ResolveCase { "a saved viva choice while the provider is viva",
            selectionOf("viva", "11", "Front"), vivaListOf("viva", {}), { kCounter },
            selectionOf("viva", "11", "Front"), selectionOf("viva", "11", "Front"), 1 },
        ResolveCase { "a saved wisepos choice asks nothing", selectionOf("wisepos", "tmr_9", "X"),
            vivaListOf("viva", { kFront }), {}, selectionOf("wisepos", "tmr_9", "X"),
            selectionOf("wisepos", "tmr_9", "X"), 0 },
        ResolveCase { "a saved on-device choice asks nothing", selectionOf("on_device", "", ""),
            vivaListOf("viva", { kFront }), {}, selectionOf("on_device", "", ""),
            selectionOf("on_device", "", ""), 0 }),
    testing_support::rowName);

TEST_F(ResolverTest, ThreeCallersShareOneRequestAndTheListIsKept)
{
    readers->list = { kCounter };
    readers->held = std::make_shared<CompletionSignal>();
    // A QCoro task starts running when it is called, so all three callers are waiting before the
    // hold is finished. The second and third have to join the request already in flight, or the
    // count would be 3.
    auto a = resolver.readers();
    auto b = resolver.readers();
    auto c = resolver.readers();
    readers->held->finish();
    EXPECT_EQ(awaitTask(std::move(a)).size(), 1);
    EXPECT_EQ(awaitTask(std::move(b)).size(), 1);
    EXPECT_EQ(awaitTask(std::move(c)).size(), 1);
    EXPECT_EQ(readers->calls, 1);
    // The finished list is kept, so this call adds no request; only after invalidate() does the
    // count go from 1 to 2.
    awaitTask(resolver.readers());
    EXPECT_EQ(readers->calls, 1);
    resolver.invalidate();
    awaitTask(resolver.readers());
    EXPECT_EQ(readers->calls, 2);
}

TEST_F(ResolverTest, AStalledVivaListFallsBackAfterTheTimeOutUncached)
{
    testing_support::LogCapture log;
    viva->list = vivaListOf("viva", { kFront });
    viva->held = std::make_shared<CompletionSignal>();
    auto pending = resolver.vivaTerminals();
    // Succeeds only if the resolver has a 6s timer pending, so it also proves that the wait is
    // bounded. The caller then gets an empty list that is not Viva, rather than an exception.
    ASSERT_TRUE(timers->fire(6s));
    const VivaTerminalList fallback = awaitTask(std::move(pending));
    EXPECT_FALSE(fallback.isViva());
    EXPECT_TRUE(fallback.terminals.isEmpty());
    // A fallback does not count as a known provider; vivaActive() turns true further down, once a
    // real Viva list has been kept.
    EXPECT_FALSE(resolver.vivaActive());
    EXPECT_EQ(
        log.linesWith(QStringLiteral("[CardReaderResolver] Viva provider unavailable: ")).size(),
        1);
    // The late answer is not kept: the next call asks again and is then kept.
    viva->held->finish();
    viva->held.reset();
    EXPECT_TRUE(awaitTask(resolver.vivaTerminals()).isViva());
    EXPECT_EQ(viva->calls, 2);
    EXPECT_TRUE(resolver.vivaActive());
}

TEST_F(ResolverTest, AFailedReaderListIsEmptyAndAskedAgain)
{
    // A failed request reaches the caller as an empty list, not as an exception. It must not be
    // cached, or the till would go on showing no readers after the service recovered; here the
    // second call asks again and finds one.
    readers->failNext = true;
    EXPECT_TRUE(awaitTask(resolver.readers()).isEmpty());
    readers->failNext = false;
    readers->list = { kCounter };
    EXPECT_EQ(awaitTask(resolver.readers()).size(), 1);
    EXPECT_EQ(readers->calls, 2);
}

// A list that could not be read says nothing against a saved Viva terminal: it stays in use
// rather than a reader being swapped in.
TEST_F(ResolverTest, AFailedVivaListKeepsTheSavedVivaChoice)
{
    save(selectionOf("viva", "11", "Front"));
    viva->failNext = true;
    readers->list = { kCounter };
    EXPECT_EQ(resolve(), selectionOf("viva", "11", "Front"));
    // The saved choice is used although no list was read, so vivaActive() stays false: it speaks
    // of a list that was received, not of what is saved.
    EXPECT_FALSE(resolver.vivaActive());
}

TEST_F(ResolverTest, AFetchBegunBeforeInvalidateIsNotKept)
{
    viva->list = vivaListOf("viva", { kFront });
    viva->held = std::make_shared<CompletionSignal>();
    auto early = resolver.vivaTerminals();
    // The list is still in flight at this point. Its caller gets the answer all the same, but the
    // answer must not be kept, or a list asked for before the reset would fill the cache that was
    // just cleared. The next call therefore makes request number 2.
    resolver.invalidate();
    viva->held->finish();
    EXPECT_TRUE(awaitTask(std::move(early)).isViva());
    EXPECT_FALSE(resolver.vivaActive());
    viva->held.reset();
    awaitTask(resolver.vivaTerminals());
    EXPECT_EQ(viva->calls, 2);
    EXPECT_TRUE(resolver.vivaActive());
}

struct AppRouteCase
{
    const char *name;
    VivaTerminalList list;
    bool fail;
    bool expected;
};

void PrintTo(const AppRouteCase &c, std::ostream *os)
{
    *os << c.name;
}

class AppRouteTest : public ResolverTest, public ::testing::WithParamInterface<AppRouteCase>
{
};

TEST_P(AppRouteTest, AnswersForTheTerminal)
{
    viva->list = GetParam().list;
    viva->failNext = GetParam().fail;
    // The id asked for is the record id, 11 in every row, and not the terminal id T.
    EXPECT_EQ(awaitTask(resolver.vivaAppRoute(QStringLiteral("11"))), GetParam().expected);
}

// The app route needs all of these at once: a list that was read, the provider viva, a terminal
// with the id, and its app flag. Each row after the first breaks one of them and has to give
// false; a failed list gives false too instead of throwing.
INSTANTIATE_TEST_SUITE_P(Table, AppRouteTest,
    ::testing::Values(
        AppRouteCase { "app terminal", vivaListOf("viva", { vivaTerminalOf("11", "T", "", true) }),
            false, true },
        AppRouteCase {
            "cloud terminal", vivaListOf("viva", { vivaTerminalOf("11", "T", "") }), false, false },
        AppRouteCase { "provider stripe",
            vivaListOf("stripe", { vivaTerminalOf("11", "T", "", true) }), false, false },
        AppRouteCase { "no such terminal",
            vivaListOf("viva", { vivaTerminalOf("12", "T", "", true) }), false, false },
        AppRouteCase { "list failed", vivaListOf("viva", { vivaTerminalOf("11", "T", "", true) }),
            true, false }),
    testing_support::rowName);

struct DisplayNameCase
{
    const char *name;
    TerminalReader reader;
    const char *expected;
};

void PrintTo(const DisplayNameCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReaderNameTest : public ::testing::TestWithParam<DisplayNameCase>
{
};

TEST_P(ReaderNameTest, NamesTheReader)
{
    EXPECT_EQ(card_reader_resolver::readerDisplayName(GetParam().reader),
        QString::fromUtf8(GetParam().expected));
}

// The label comes first, then the serial number, then the id. Only an empty label is passed over:
// two spaces count as a label and come back untouched, whereas a blank Viva label gives way to the
// terminal id.
INSTANTIATE_TEST_SUITE_P(Table, ReaderNameTest,
    ::testing::Values(DisplayNameCase { "label", readerOf("tmr_1", "Till"), "Till" },
        DisplayNameCase { "serial", readerOf("tmr_1", "", QStringLiteral("WSC-1")), "WSC-1" },
        DisplayNameCase { "id", readerOf("tmr_1", ""), "tmr_1" },
        DisplayNameCase { "spaces kept", readerOf("tmr_1", "  "), "  " }),
    testing_support::rowName);

} // namespace
