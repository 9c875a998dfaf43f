#pragma once

// The core of the fault suite: a seed decides a whole run (what is ordered, what every printer,
// server and disk does, when the program is killed), the run is played on hand-driven time, and
// invariants are checked at its end. A failure names the invariant, the seed and the events of
// that run that touch what failed, so the seed replays the same run.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace faults {

// A small, fast generator whose stream depends on the seed alone (splitmix64), on every
// platform and library.
class Dice
{
public:
    explicit Dice(std::uint64_t seed)
        : m_state(seed)
    { }

    std::uint64_t next();
    // A whole number from lo to hi, both included.
    int between(int lo, int hi);
    bool chance(double p);

private:
    std::uint64_t m_state;
};

// What happened in a run, each event naming what it touches (an order, a printer, a request id).
class Trail
{
public:
    void setStep(int step) { m_step = step; }
    int step() const { return m_step; }
    // An event about the subjects; none: about the whole run (shown in every trail).
    void add(QStringList subjects, QString text);
    // A notice that names none of the subjects: shown in a trail with the events of its step.
    void addNotice(QString text);
    // The events that touch any of the subjects, the run's own events and the notices of their
    // steps, in order: the first and last of them when there are many. Every event when no
    // subject is named.
    QStringList about(const QStringList &subjects, int limit = 40) const;

private:
    struct Event
    {
        int step;
        QStringList subjects;
        QString text;
    };
    std::vector<Event> m_events;
    int m_step = 0;
};

// An invariant a run broke, with what it is about (the trail's subjects) and what was seen.
struct Violation
{
    std::string invariant;
    QStringList subjects;
    QString detail;
};

using Violations = std::vector<Violation>;

// One run's schedule: the seed's dice, the fault kinds it drew and its trail.
class Schedule
{
public:
    Schedule(std::uint64_t seed, bool leaveOutOpen);

    std::uint64_t seed() const { return m_seed; }
    Dice &dice() { return m_dice; }
    Trail &trail() { return m_trail; }
    const Trail &trail() const { return m_trail; }
    // Whether the run may have this fault kind, with that chance. The dice are thrown whether or
    // not the kind is left out, so leaving a kind out changes nothing else of the run.
    bool has(const char *kind, double chance);
    // Notes that the kind shaped the run (named in its report); a kind left out never does.
    void use(const char *kind);
    // The kinds that shaped the run, for the report.
    const QStringList &kinds() const { return m_kinds; }

    // The kind is in the list of faults still open (known_open.h).
    static bool isOpen(const QString &kind);

    // A second stream of the seed's dice, for kinds added to a world after its seeds were kept:
    // drawn from here, they leave every throw of dice() as it was, so a kept seed still plays
    // the run it was kept for whenever the new kinds are off.
    Dice &sideDice() { return m_side; }
    // As has(), thrown with sideDice().
    bool hasBeside(const char *kind, double chance);

private:
    std::uint64_t m_seed;
    bool m_leaveOutOpen;
    Dice m_dice;
    Dice m_side { m_seed * 0xd1b54a32d192ed03ULL + 0x8bb84b93962eacc9ULL };
    Trail m_trail;
    QStringList m_kinds;
};

// The invariants of a domain, by name: adding one is one add().
template<class World> class Invariants
{
public:
    using Check = std::function<void(const World &, const char *name, Violations &)>;

    Invariants &add(const char *name, Check check)
    {
        m_checks.push_back({ name, std::move(check) });
        return *this;
    }
    Violations check(const World &world) const
    {
        Violations found;
        for (const Entry &e : m_checks) {
            e.check(world, e.name, found);
        }
        return found;
    }

private:
    struct Entry
    {
        const char *name;
        Check check;
    };
    std::vector<Entry> m_checks;
};

// Plays one seed: builds the world from the schedule, runs it and gives the invariants it broke.
using Play = std::function<Violations(Schedule &)>;

// Runs a domain's seeds: in the ctest run its fixed seeds (with --share K/N every N-th of them,
// from the K-th), with the kinds still open left out;
// when the program is asked for seeds (--seeds N [--first S], or FAULT_SEEDS and FAULT_FIRST),
// those, with every kind unless --leave-out-open (FAULT_LEAVE_OUT_OPEN=1). Each broken invariant
// is a test failure and a line "FAULT invariant=... domain=... seed=..." followed by its trail.
void runSeeds(const char *domain, const std::vector<std::uint64_t> &fixedSeeds, const Play &play);

// runSeeds for a domain whose world is built from the schedule, then run, then checked.
template<class World>
void runWorlds(const char *domain, const std::vector<std::uint64_t> &fixedSeeds,
    const Invariants<World> &invariants)
{
    runSeeds(domain, fixedSeeds, [&invariants](Schedule &run) {
        World world(run);
        world.run();
        return invariants.check(world);
    });
}

// The seeds 1 to `count`, then the kept ones (seeds that once broke an invariant).
std::vector<std::uint64_t> firstSeeds(std::uint64_t count, std::vector<std::uint64_t> kept = {});

// While it lives, the folders a domain's runs make (the terminal's preferences, its print ledger)
// are made on a memory filesystem (/dev/shm) when there is one and TMPDIR names no folder: no run
// kills the program between a write and its sync, so waiting for the disk to sync tests nothing
// and only makes the run slow. A TMPDIR already set is kept (a hunt may want its runs on a disk).
class MemoryFolders
{
public:
    MemoryFolders();
    ~MemoryFolders();
    MemoryFolders(const MemoryFolders &) = delete;
    MemoryFolders &operator=(const MemoryFolders &) = delete;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace faults
