/*
 * Seeds an in-memory preferences store with a session marker and a snapshot history, runs the
 * previous-session report over it, and compares the recorded events and the marker left behind
 * with the row's expectations. The recording client stands in as the process-wide crash report
 * client for the length of each row, so what the report sends ends up in its event list. A
 * separate test feeds the snapshot line parser directly, since the report's last-state context has
 * the same form as the parser's result.
 */
#include "services/diagnostics/prefs_diag_store.h"
#include "services/diagnostics/previous_session_report.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "row_name.h"

#include <gtest/gtest.h>

using testing_support::awaitTask;

namespace {

struct ReportCase
{
    const char *name;
    QVariant marker; // as stored; invalid for none
    bool enableLogging;
    QStringList history;
    bool sent;
    // The pairs expected from the last history line, compared as a whole map, so an extra key
    // fails as much as a missing one. The rows fill these fields by position: a row that sets a
    // later flag must spell this one out first.
    QVariantMap lastState {};
    bool markerAfter = false;
    bool markerWritesFail = false; // the preferences refuse to clear the marker
};
// GoogleTest finds this by the argument's type and prints the row's name in a failure message
// instead of its raw bytes.
void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReportTable : public ::testing::TestWithParam<ReportCase>
{
protected:
    void SetUp() override { platform::CrashReportClient::install(&recorder); }
    // The client is taken out before the recorder, a member of the fixture, is destroyed, so the
    // global never points at a dead object.
    void TearDown() override { platform::CrashReportClient::install(nullptr); }
    platform::RecordingCrashReportClient recorder;
};

QString entry(const QString &line)
{
    // The line goes in unescaped, so it must hold no quote or backslash.
    return QStringLiteral(R"({"snapshot":"%1","recorded_at":"2026-01-05T12:00:00.000Z"})")
        .arg(line);
}

TEST_P(ReportTable, ReportsAnUncleanPreviousSessionOnceAndClearsTheMarker)
{
    const ReportCase &c = GetParam();
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    if (c.marker.isValid()) {
        prefs->setValue(PrefsDiagStore::kSessionOpenKey, c.marker);
    }
    if (!c.history.isEmpty()) {
        prefs->setTextList(PrefsDiagStore::kHistoryKey, c.history);
    }
    // Set after the marker is seeded, so that it bears only on the writes of the code under test.
    if (c.markerWritesFail) {
        prefs->setFailWritesOf(PrefsDiagStore::kSessionOpenKey);
    }
    // Never fails, whatever the store holds.
    EXPECT_NO_THROW(awaitTask(
        reportPreviousSessionIfUnclean(c.enableLogging, std::make_shared<PrefsDiagStore>(prefs))));
    if (c.marker.isValid()) {
        // An untouched marker is compared in the form it was stored in: the text "perhaps" must
        // still be that text, while a cleared one is a boolean false.
        EXPECT_EQ(prefs->value(PrefsDiagStore::kSessionOpenKey),
            c.markerAfter ? c.marker : QVariant(false));
    }
    ASSERT_EQ(recorder.events().size(), c.sent ? 1 : 0);
    if (!c.sent) {
        return;
    }
    const platform::ReportEvent &event = recorder.events().first();
    EXPECT_EQ(event.level, platform::ReportLevel::Info);
    // Stops here on a wrong count, because first() must not be called on an empty list.
    ASSERT_EQ(event.exceptions.size(), 1);
    EXPECT_EQ(event.exceptions.first().type, QStringLiteral("PreviousSessionEndedUnexpectedly"));
    EXPECT_EQ(event.exceptions.first().value,
        QStringLiteral("[QLB-1179] previous session ended without a clean shutdown"));
    EXPECT_EQ(event.tags.value(QStringLiteral("component")), QStringLiteral("blackscreen_diag"));
    EXPECT_EQ(event.contexts.value(QStringLiteral("qlb1179_last_state")), c.lastState);
    const QVariantMap history = event.contexts.value(QStringLiteral("qlb1179_history"));
    EXPECT_EQ(history.value(QStringLiteral("schema_version")).toInt(), 1);
    EXPECT_EQ(history.value(QStringLiteral("interpretation")).toString(),
        QStringLiteral(
            "Unclean session marker only; not proof of process death, crash or blackout."));
    const QVariantList samples = history.value(QStringLiteral("samples")).toList();
    ASSERT_EQ(samples.size(), c.history.size());
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const QVariantMap sample = samples.at(i).toMap();
        EXPECT_EQ(sample.value(QStringLiteral("recorded_at")).toString(),
            QStringLiteral("2026-01-05T12:00:00.000Z"));
        // The history holds whole JSON entries, so the sample's snapshot is looked for inside the
        // entry at the same index, which also checks the order.
        EXPECT_TRUE(c.history.at(i).contains(sample.value(QStringLiteral("snapshot")).toString()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReportTable,
    ::testing::Values(ReportCase { "no marker", QVariant(), true, { entry("seq=1") }, false },
        ReportCase { "marker cleared", false, true, { entry("seq=1") }, false },
        ReportCase { "marker set, logging off: cleared without a report", true, false,
            { entry("seq=1") }, false },
        ReportCase { "marker set, empty history", true, true, {}, true, {} },
        ReportCase { "marker set as the preferences file writes it", QStringLiteral("true"), true,
            { entry("seq=0 uptime_s=60"), entry("seq=1 uptime_s=120 lifecycle=resumed") }, true,
            { { "seq", "1" }, { "uptime_s", "120" }, { "lifecycle", "resumed" } } },
        ReportCase { "pieces without a key are ignored and a later key wins", true, true,
            { entry("seq=1 a=b=c =x y a=b=c") }, true, { { "seq", "1" }, { "a", "b=c" } } },
        ReportCase { "marker set and cannot be cleared: reported all the same", true, true,
            { entry("seq=4") }, true, { { "seq", "4" } }, true, true },
        ReportCase { "a damaged marker: nothing, and no failure", QStringLiteral("perhaps"), true,
            { entry("seq=1") }, false, {}, true }),
    testing_support::rowName);

TEST(SnapshotLine, ParsesIntoItsPairs)
{
    using previous_session_report::parseSnapshotLine;
    // Pieces are split at spaces and then at their first equals sign: "a=b=c" gives a the value
    // "b=c", while "=x" has no key and "y" no equals sign, so both are dropped.
    EXPECT_EQ(parseSnapshotLine(QStringLiteral("seq=1 a=b=c =x y")),
        (QVariantMap { { "seq", "1" }, { "a", "b=c" } }));
    EXPECT_EQ(parseSnapshotLine(QStringLiteral("seq=1 seq=2")), (QVariantMap { { "seq", "2" } }));
    EXPECT_TRUE(parseSnapshotLine(previous_session_report::kNoSnapshot).isEmpty());
}

} // namespace
