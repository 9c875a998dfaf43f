#include "config/preferences_store.h"
#include "peripheral/escpos/printer_columns.h"

#include "await.h"
#include "fake_printer.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

using namespace escpos;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakePrinter;

namespace {

// A column lookup with its own memory whose printer addresses all lead to one fake printer on
// 127.0.0.1, with short waits.
class PrinterColumnsTest : public testing::Test
{
protected:
    PrinterColumns columns(std::chrono::milliseconds replyTimeout = 300ms)
    {
        PrinterColumnsOptions options;
        options.connectTimeout = 2s;
        options.replyTimeout = replyTimeout;
        return PrinterColumns(
            prefs,
            [this](const QString &, quint16) {
                return PrinterEndpoint { printer.host(), printer.port() };
            },
            memory, options);
    }

    int columnsOf(const QString &target) { return awaitTask(columns().columnsFor(target)); }

    testing_support::ManualClock clock;
    FakePrinter printer;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    PrinterColumnsMemory memory;
    const QString address = QStringLiteral("192.168.1.50");
};

} // namespace

TEST_F(PrinterColumnsTest, AnsweringPrinterGetsItsColumnsStoredAndIsNotAskedAgain)
{
    printer.setModelReply(FakePrinter::modelReplyFor("TM-T88V"));
    EXPECT_EQ(columnsOf(address), 42);
    EXPECT_EQ(prefs->value(QStringLiteral("printer_columns:192.168.1.50")).toInt(), 42);
    EXPECT_EQ(columnsOf(address), 42);
    EXPECT_EQ(printer.modelQueryCount(), 1);
}

TEST_F(PrinterColumnsTest, StoredColumnsAnswerWithoutAQuery)
{
    prefs->setValue(PrinterColumns::columnsPrefsKey(address), 42);
    EXPECT_EQ(columnsOf(address), 42);
    EXPECT_EQ(printer.connectionCount(), 0);
}

TEST_F(PrinterColumnsTest, StoredValueOtherThanTheTwoWidthsIsIgnored)
{
    prefs->setValue(PrinterColumns::columnsPrefsKey(address), 40);
    printer.setModelReply(FakePrinter::modelReplyFor("TM-T20III"));
    EXPECT_EQ(columnsOf(address), 48);
    EXPECT_EQ(printer.modelQueryCount(), 1);
    EXPECT_EQ(prefs->value(PrinterColumns::columnsPrefsKey(address)).toInt(), 48);
}

TEST_F(PrinterColumnsTest, BuiltInAndEmptyAddressesAreWideWithoutALookup)
{
    EXPECT_EQ(columnsOf(QStringLiteral("sunmi:internal")), 48);
    EXPECT_EQ(columnsOf(QString()), 48);
    EXPECT_EQ(printer.connectionCount(), 0);
}

TEST_F(PrinterColumnsTest, DocumentsAskingAtOnceShareOneQuery)
{
    // The reply is late so that both documents ask while it is on its way; the wait for it is
    // long enough that a busy machine still sees it arrive.
    printer.setModelReply(FakePrinter::modelReplyFor("TM-T70"), 100ms);
    PrinterColumns lookup = columns(testing_support::stretched(5s));
    QCoro::Task<int> first = lookup.columnsFor(address);
    QCoro::Task<int> second = lookup.columnsFor(address);
    EXPECT_EQ(awaitTask(std::move(first)), 42);
    EXPECT_EQ(awaitTask(std::move(second)), 42);
    EXPECT_EQ(printer.modelQueryCount(), 1);
}

TEST_F(PrinterColumnsTest, SilentPrinterIsAskedOncePerTenMinutesAndNotAfterItsThirdSilence)
{
    printer.setModelReply(QByteArray());
    const auto queriesAfter = [&](std::chrono::seconds wait) {
        clock.advance(wait);
        EXPECT_EQ(columnsOf(address), 48);
        return printer.modelQueryCount();
    };
    EXPECT_EQ(queriesAfter(0s), 1);
    EXPECT_EQ(queriesAfter(0s), 1); // just unanswered: left alone
    clock.set(clock.now().addDays(1)); // the system time jumping ahead changes nothing
    EXPECT_EQ(queriesAfter(0s), 1);
    EXPECT_EQ(queriesAfter(599s), 1);
    EXPECT_EQ(queriesAfter(1s), 2); // ten minutes on: asked again
    EXPECT_EQ(queriesAfter(600s), 3);
    EXPECT_EQ(queriesAfter(600s), 3); // three silences: not asked again
    EXPECT_EQ(queriesAfter(24h), 3);
}

TEST_F(PrinterColumnsTest, StoredPreferenceWinsOverTheBackOff)
{
    printer.setModelReply(QByteArray());
    EXPECT_EQ(columnsOf(address), 48);
    prefs->setValue(PrinterColumns::columnsPrefsKey(address), 42);
    EXPECT_EQ(columnsOf(address), 42);
}

// An unreachable printer is left alone for a while like a silent one, so each document does not
// wait for its connection again; it is asked again later, however often it failed.
TEST_F(PrinterColumnsTest, UnreachablePrinterIsLeftAloneForAWhileThenAskedAgain)
{
    printer.setMode(FakePrinter::Mode::Refuse);
    EXPECT_EQ(columnsOf(address), 48);
    EXPECT_TRUE(memory.unansweredAt.contains(address));
    printer.setMode(FakePrinter::Mode::Accept);
    printer.setModelReply(FakePrinter::modelReplyFor("TM-L90"));
    EXPECT_EQ(columnsOf(address), 48);
    EXPECT_EQ(printer.modelQueryCount(), 0) << "left alone";
    clock.advance(600s);
    EXPECT_EQ(columnsOf(address), 42);
}

TEST_F(PrinterColumnsTest, PrinterStreamingBytesWithoutAModelCountsAsSilentAtOnce)
{
    // Far more than any model answer, with no name in it, on a connection left open: the query
    // gives up on the bytes, not at the end of a wait that could be an hour.
    printer.setModelReply(QByteArray(1024 * 1024, 'x'));
    EXPECT_EQ(awaitTask(columns(1h).columnsFor(address)), 48);
    EXPECT_EQ(memory.unansweredCount.value(address), 1);
}

TEST_F(PrinterColumnsTest, PrinterClosingWithoutAnAnswerCountsAsSilent)
{
    printer.setMode(FakePrinter::Mode::CloseOnConnect);
    EXPECT_EQ(columnsOf(address), 48);
    EXPECT_EQ(memory.unansweredCount.value(address), 1);
}

struct ReplyCase
{
    const char *name;
    QByteArray reply;
    std::optional<QString> model;
};

class ModelReply : public testing::TestWithParam<ReplyCase>
{
};

TEST_P(ModelReply, ModelIsTheTextBetweenUnderscoreAndNul)
{
    EXPECT_EQ(PrinterColumns::parseModelReply(GetParam().reply), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(Replies, ModelReply,
    testing::Values(ReplyCase { "plain", QByteArray("_TM-T88V\0", 9), QStringLiteral("TM-T88V") },
        ReplyCase {
            "noise_around", QByteArray("\x10\x14_TM-m30\0junk_X\0", 16), QStringLiteral("TM-m30") },
        ReplyCase { "unprintable_bytes_dropped", QByteArray("_ TM\x01-T20\xff \0", 12),
            QStringLiteral("TM-T20") },
        ReplyCase { "no_terminator", QByteArray("_TM-T88V"), std::nullopt },
        ReplyCase { "no_underscore", QByteArray("TM-T88V\0", 8), std::nullopt },
        ReplyCase { "blank_model", QByteArray("_  \0", 4), std::nullopt }),
    [](const auto &info) { return std::string(info.param.name); });

struct ModelCase
{
    const char *name;
    QString model;
    int columns;
};

class ModelColumns : public testing::TestWithParam<ModelCase>
{
};

TEST_P(ModelColumns, NarrowModelsHaveFortyTwo)
{
    EXPECT_EQ(PrinterColumns::columnsForModel(GetParam().model), GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelColumns,
    testing::Values(ModelCase { "t88", QStringLiteral("TM-T88V"), 42 },
        ModelCase { "lower_case_with_blanks", QStringLiteral("tm-l90 plus"), 42 },
        ModelCase { "t90", QStringLiteral("TM-T90II"), 42 },
        ModelCase { "t20_is_wide", QStringLiteral("TM-T20III"), 48 },
        ModelCase { "underscore_deleted", QStringLiteral("TM_T88"), 48 },
        ModelCase { "other_maker", QStringLiteral("RP-850"), 48 }),
    [](const auto &info) { return std::string(info.param.name); });
