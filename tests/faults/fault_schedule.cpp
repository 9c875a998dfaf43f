/*
 * Runs randomised fault scenarios that can be repeated exactly from a seed, and reports each
 * broken invariant with the events that led to it. runSeeds picks the seeds from the fixed list or
 * from the command line and environment, gives each a fresh Schedule, and lets the play function
 * draw faults from it and record events in its Trail. The violations returned become test
 * failures, with a printed report that names the seed and shows the relevant part of the trail.
 * Repeatability rests on the draws: changing their number or order changes what an existing seed
 * plays.
 */
#include "fault_schedule.h"

#include "known_open.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>

namespace faults {

// The SplitMix64 generator: the state advances by a fixed step and the shifts and multiplications
// mix it into the output. The sequence depends on the starting state alone, so equal seeds give
// equal runs on every platform.
std::uint64_t Dice::next()
{
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Both ends are included: between(3, 5) has a span of 3, the remainder is 0 to 2, and the result
// is 3 to 5. It needs lo <= hi, since hi = lo - 1 would make the span zero and divide by it.
int Dice::between(int lo, int hi)
{
    const auto span = std::uint64_t(hi - lo) + 1;
    return lo + int(next() % span);
}

bool Dice::chance(double p)
{
    // The top 53 bits, as many as a double holds exactly, are scaled to the range from 0 up to but
    // not including 1. So p = 0 never succeeds and p = 1 always does, and one number is drawn in
    // either case.
    return double(next() >> 11) * 0x1.0p-53 < p;
}

void Trail::add(QStringList subjects, QString text)
{
    m_events.push_back({ m_step, std::move(subjects), std::move(text) });
}

namespace {

// Starts with a control character, so that it does not collide with an ordinary subject name.
const QString kNotice = QStringLiteral("\x01notice");

} // namespace

void Trail::addNotice(QString text)
{
    m_events.push_back({ m_step, { kNotice }, std::move(text) });
}

// Selects the events that share a subject with the given list; an empty list selects all. An event
// without subjects is shown for any list, and a notice is shown when its step also has an event
// that names one of the subjects. The order of recording is kept.
QStringList Trail::about(const QStringList &subjects, int limit) const
{
    const auto touches = [&subjects](const Event &e) {
        return subjects.isEmpty() || e.subjects.isEmpty()
            || std::any_of(subjects.begin(), subjects.end(),
                [&e](const QString &s) { return e.subjects.contains(s); });
    };
    // Steps are gathered in a pass of their own because a notice may be recorded before the event
    // of the same step that makes it relevant.
    std::set<int> steps;
    for (const Event &e : m_events) {
        if (!e.subjects.contains(kNotice) && touches(e) && !e.subjects.isEmpty()) {
            steps.insert(e.step);
        }
    }
    std::vector<const Event *> touching;
    for (const Event &e : m_events) {
        const bool shown = e.subjects.contains(kNotice)
            ? subjects.isEmpty() || steps.contains(e.step)
            : touches(e);
        if (shown) {
            touching.push_back(&e);
        }
    }
    QStringList lines;
    // A long trail keeps its first quarter and fills the rest from its end, nearest the failure.
    // With a limit of 40 and 100 events, 10 are shown, a line says 60 more, and the index jumps to
    // 70 to show the last 30. The jump relies on a limit of at least 1, which keeps the tail from
    // being empty.
    const auto head = std::size_t(limit / 4);
    const auto tail = std::size_t(limit) - head;
    for (std::size_t i = 0; i < touching.size(); ++i) {
        if (touching.size() > std::size_t(limit) && i == head) {
            lines << QStringLiteral("  ... %1 more ...").arg(touching.size() - head - tail);
            i = touching.size() - tail;
        }
        lines << QStringLiteral("  [%1] %2").arg(touching[i]->step).arg(touching[i]->text);
    }
    return lines;
}

Schedule::Schedule(std::uint64_t seed, bool leaveOutOpen)
    : m_seed(seed)
    , m_leaveOutOpen(leaveOutOpen)
    // Neighbouring seeds start far apart in the generator's stream.
    , m_dice(seed * 0x9e3779b97f4a7c15ULL + 0x2545f4914f6cdd1dULL)
{ }

bool Schedule::has(const char *kind, double chance)
{
    // Drawn before the check for open kinds, so the generator moves on by one either way. Leaving
    // a kind out then does not shift the draws that follow it.
    const bool drawn = m_dice.chance(chance);
    return drawn && !(m_leaveOutOpen && isOpen(QString::fromLatin1(kind)));
}

bool Schedule::hasBeside(const char *kind, double chance)
{
    // Draws from a second generator, so a kind asked for here leaves the main sequence as it was
    // and existing seeds keep their other faults.
    const bool drawn = m_side.chance(chance);
    return drawn && !(m_leaveOutOpen && isOpen(QString::fromLatin1(kind)));
}

void Schedule::use(const char *kind)
{
    const QString name = QString::fromLatin1(kind);
    // Keeps each kind once, in the order of first use, which is how the report lists them.
    if (!m_kinds.contains(name)) {
        m_kinds << name;
    }
}

bool Schedule::isOpen(const QString &kind)
{
    for (const KnownOpen &open : kKnownOpen) {
        if (kind == QLatin1String(open.kind)) {
            return true;
        }
    }
    return false;
}

namespace {

struct Request
{
    // Without a count the fixed seeds are played; with one, that many consecutive seeds starting
    // at first.
    std::optional<std::uint64_t> count;
    std::uint64_t first = 1;
    bool leaveOutOpen = false;
    // "--share K/N": the K-th of N shares of the fixed seeds (every N-th, from the K-th), so that
    // ctest can play a domain's fixed seeds in several processes side by side.
    std::uint64_t share = 1;
    std::uint64_t shares = 1;
};

std::optional<std::uint64_t> number(const QString &text)
{
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    // Text that is empty, not a decimal number or too large gives no value, so callers can tell it
    // from a real 0.
    return ok ? std::optional<std::uint64_t>(n) : std::nullopt;
}

// What the program was asked for on its command line or in its environment.
Request requested()
{
    Request r;
    // The environment is read first and the arguments after it, so an option on the command line
    // wins.
    r.count = number(qEnvironmentVariable("FAULT_SEEDS"));
    r.first = number(qEnvironmentVariable("FAULT_FIRST")).value_or(1);
    r.leaveOutOpen = qEnvironmentVariable("FAULT_LEAVE_OUT_OPEN") == QLatin1String("1");
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString next = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (args.at(i) == QLatin1String("--seeds")) {
            // A value that is missing or not a number clears a count taken from the environment
            // too, which brings back the fixed seeds.
            r.count = number(next);
        } else if (args.at(i) == QLatin1String("--first")) {
            r.first = number(next).value_or(1);
        } else if (args.at(i) == QLatin1String("--leave-out-open")) {
            r.leaveOutOpen = true;
        } else if (args.at(i) == QLatin1String("--share")) {
            const QStringList parts = next.split(QLatin1Char('/'));
            const std::optional<std::uint64_t> k = number(parts.value(0));
            const std::optional<std::uint64_t> n = number(parts.value(1));
            // Anything but a K from 1 to N is ignored and the share stays 1 of 1. So "0/4" or
            // "5/4" plays all fixed seeds and does not silently play none.
            if (parts.size() == 2 && k && n && *n >= 1 && *k >= 1 && *k <= *n) {
                r.share = *k;
                r.shares = *n;
            }
        }
    }
    return r;
}

std::string report(const char *domain, const Schedule &run, const Violation &v)
{
    QStringList lines;
    lines << QStringLiteral("FAULT invariant=%1 domain=%2 seed=%3 kinds=%4")
                 .arg(QString::fromStdString(v.invariant), QLatin1String(domain))
                 .arg(run.seed())
                 .arg(run.kinds().isEmpty() ? QStringLiteral("none") : run.kinds().join(','));
    lines << QStringLiteral("  what: ") + v.detail;
    lines << QStringLiteral("  trail (events touching %1):")
                 .arg(v.subjects.isEmpty() ? QStringLiteral("the run") : v.subjects.join(", "));
    lines << run.trail().about(v.subjects);
    return lines.join('\n').toStdString();
}

} // namespace

// Seeds 1 to count, followed by the kept ones beyond that range: a count of 3 with 2 and 7 kept
// gives 1, 2, 3, 7. Seed 2 is not repeated.
std::vector<std::uint64_t> firstSeeds(std::uint64_t count, std::vector<std::uint64_t> kept)
{
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t s = 1; s <= count; ++s) {
        seeds.push_back(s);
    }
    for (const std::uint64_t s : kept) {
        if (s > count) {
            seeds.push_back(s);
        }
    }
    return seeds;
}

MemoryFolders::MemoryFolders()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    // A TMPDIR chosen by the caller is respected, and without a writable memory file system the
    // usual temporary folder stays in use.
    if (qEnvironmentVariableIsSet("TMPDIR") || !memory.isDir() || !memory.isWritable()) {
        return;
    }
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/faults-XXXXXX"));
    if (dir->isValid()) {
        // Qt takes its temporary path from TMPDIR on Unix, so temporary folders created after this
        // point land in memory. Those created earlier stay where they are.
        qputenv("TMPDIR", QFile::encodeName(dir->path()));
        m_dir = std::move(dir);
    }
}

MemoryFolders::~MemoryFolders()
{
    // The variable was unset before the constructor set it, so removing it restores the old state.
    // This happens before the member's own destruction deletes the folder it names.
    if (m_dir) {
        qunsetenv("TMPDIR");
    }
}

void runSeeds(const char *domain, const std::vector<std::uint64_t> &fixedSeeds, const Play &play)
{
    const Request asked = requested();
    std::vector<std::uint64_t> seeds;
    for (std::size_t i = 0; i < fixedSeeds.size(); ++i) {
        // Deals the seeds out in turn: with share 2/3 and ten seeds, indexes 1, 4 and 7 are
        // played. The N shares together cover each fixed seed exactly once.
        if (i % asked.shares == asked.share - 1) {
            seeds.push_back(fixedSeeds[i]);
        }
    }
    bool leaveOutOpen = true;
    if (asked.count) {
        // An explicit count replaces the fixed seeds, and the share does not apply to it. Open
        // kinds are then played unless leaving them out was asked for, whereas a run of the fixed
        // seeds always leaves them out.
        seeds.clear();
        for (std::uint64_t i = 0; i < *asked.count; ++i) {
            seeds.push_back(asked.first + i);
        }
        leaveOutOpen = asked.leaveOutOpen;
    }
    if (leaveOutOpen) {
        // The dot belongs to the prefix, so a domain does not also match kinds of another domain
        // whose name merely begins the same way.
        const QString prefix = QLatin1String(domain) + QLatin1Char('.');
        for (const KnownOpen &open : kKnownOpen) {
            if (QLatin1String(open.kind).startsWith(prefix)) {
                std::printf("left out, still open: %s (%s)\n", open.kind, open.reason);
            }
        }
    }
    int failed = 0;
    QElapsedTimer took;
    took.start();
    for (const std::uint64_t seed : seeds) {
        Schedule run(seed, leaveOutOpen);
        Violations found;
        try {
            found = play(run);
        } catch (const std::exception &e) {
            // A run that throws is reported like any broken invariant. Its subject list is empty,
            // so the report draws on the whole trail, and the remaining seeds are still played.
            found.push_back({ "run_ends", {}, QStringLiteral("the run stopped: ") + e.what() });
        }
        // Counts seeds, not violations: a seed that breaks three invariants adds one.
        failed += found.empty() ? 0 : 1;
        for (const Violation &v : found) {
            const std::string text = report(domain, run, v);
            std::printf("%s\n", text.c_str());
            ADD_FAILURE() << "broken invariant " << v.invariant << " at seed " << seed
                          << " (its trail is printed above)";
        }
        // One line per seed played: a hunt stopped before its end still names what it played.
        std::printf("SEED domain=%s seed=%llu broken=%zu\n", domain,
            static_cast<unsigned long long>(seed), found.size());
        // Output to a pipe or file is buffered, so without the flush the lines of finished seeds
        // could be lost if the process is killed.
        std::fflush(stdout);
    }
    std::printf("DOMAIN %s seeds=%zu failed=%d ms=%lld\n", domain, seeds.size(), failed,
        static_cast<long long>(took.elapsed()));
}

} // namespace faults
