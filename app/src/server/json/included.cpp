/*
 * Finds a document's included resources by type and id, and remembers values read from them.
 * getIncludedByIdType() fills the entries, keys and an open-addressing slot table that lookups
 * search through slotOf(). While a resource is read, a PathScope holds its index on the path and a
 * Reading opened after it records which resources were asked about, so recalled() can tell whether
 * a kept value fits the present path. useList() and ListBuild share whole lists by a similar test.
 * These scopes push and pop shared stacks, so they must close in reverse order. A small pool
 * passes the tables on between documents.
 */
#include "server/json/included.h"

#include "server/json/field_index.h"
#include "server/json/json_access.h"
#include "server/json/json_errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>

std::uint64_t Included::Key::hash() const
{
    const std::uint64_t a = type.hash(typeLength);
    const std::uint64_t b = id.hash(idLength);
    // A plain xor would give the same hash when type and id trade places; the shifted copies of
    // `a` make the order count.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

namespace {

// Texts whose words and lengths are equal: equal when at most 16 bytes long, else the bytes between
// the words decide.
bool sameLongText(std::string_view a, std::string_view b)
{
    // The size test must come first: below 16 bytes the subtraction would wrap around. For 20
    // bytes, the 4 bytes from offset 8 are compared.
    return a.size() <= 16 || std::memcmp(a.data() + 8, b.data() + 8, a.size() - 16) == 0;
}

} // namespace

// Linear probing that returns either the slot holding the resource or the empty slot where the
// search ended, which is where a new one belongs. The table size must be a power of two for the
// mask, and a slot must be free or a search for a missing key would not end.
size_t Included::slotOf(
    const Key &key, std::string_view type, std::string_view id, std::uint64_t h) const
{
    const size_t mask = m_slots.size() - 1;
    // A slot holds the upper hash half above the entry's index plus one. The lower hash bits pick
    // the slot, so the tag rejects colliding resources by other bits, without a visit to m_keys.
    const std::uint32_t tag = std::uint32_t(h >> 32);
    for (size_t slot = size_t(h) & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t held = m_slots[slot];
        if (held == 0) {
            return slot;
        }
        if (std::uint32_t(held >> 32) != tag) {
            continue;
        }
        const size_t at = size_t(std::uint32_t(held)) - 1;
        const Key &k = m_keys[at];
        // Lengths are compared before the texts because sameLongText() takes the size of its first
        // text for both.
        if (k.idLength == key.idLength && k.typeLength == key.typeLength && k.id == key.id
            && k.type == key.type && sameLongText(m_entries[at].id, id)
            && sameLongText(m_entries[at].type, type)) {
            return slot;
        }
    }
}

int Included::indexOf(std::string_view type, std::string_view id) const
{
    // An index built from an absent value has no slots, and slotOf() would compute its mask from a
    // size of zero.
    if (m_slots.empty()) {
        return -1;
    }
    const Key key = Key::of(type, id);
    // The cast drops the tag and leaves the index plus one, so an empty slot comes out as -1
    // without a branch of its own.
    return int(std::uint32_t(m_slots[slotOf(key, type, id, key.hash())])) - 1;
}

std::optional<Resource> Included::find(std::string_view type, std::string_view id) const
{
    const int at = indexOf(type, id);
    if (at < 0) {
        return std::nullopt;
    }
    const JsonValue value = m_entries[size_t(at)].resource;
    if (value.isAbsent()) {
        return std::nullopt;
    }
    return Resource(value);
}

std::optional<Resource> Included::find(JsonValue type, JsonValue id) const
{
    if (!type.isText() || !id.isText()) {
        return std::nullopt;
    }
    return find(type.textView(), id.textView());
}

// Scans the entries once per type and remembers the answer, including -1 for a type that has none,
// so a repeated miss costs no second scan. It writes to m_firstOfType although it is const.
std::optional<Resource> Included::firstOfType(std::string_view type) const
{
    int found = -1;
    bool known = false;
    for (const auto &[seenType, at] : m_firstOfType) {
        if (seenType == type) {
            found = at;
            known = true;
            break;
        }
    }
    if (!known) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].type == type) {
                found = int(i);
                break;
            }
        }
        // The type is copied because the caller's bytes need not last until the next call.
        m_firstOfType.emplace_back(std::string(type), found);
    }
    if (found < 0) {
        return std::nullopt;
    }
    return Resource(m_entries[size_t(found)].resource);
}

// --- The reading path ---------------------------------------------------------------------------

int Included::placeOnPath(int index) const
{
    // With nothing hidden the first match is the answer. Otherwise hidden places are passed over,
    // so an index at hidden place 0 and again at visible place 3 gives 3.
    if (m_hiddenPlaces.empty()) {
        const auto found = std::find(m_path.begin(), m_path.end(), index);
        return found == m_path.end() ? -1 : int(found - m_path.begin());
    }
    for (size_t i = 0; i < m_path.size(); ++i) {
        if (m_path[i] == index && !isHiddenPlace(i)) {
            return int(i);
        }
    }
    return -1;
}

bool Included::isHiddenPlace(size_t place) const
{
    for (const size_t hidden : m_hiddenPlaces) {
        if (hidden == place) {
            return true;
        }
    }
    return false;
}

void Included::countRelatedRead() const
{
    if (m_path.size() >= kMaxPathLength) {
        throw JsonTypeError(
            QStringLiteral("Related resources nest deeper than %1").arg(kMaxPathLength));
    }
    // The allowance grows with the number of included resources and with the document's size, so a
    // larger document may follow more references.
    const size_t budget = kBaseRelatedReads + kRelatedReadsPerResource * m_entries.size()
        + m_documentBytes / kBytesPerRelatedRead;
    // The count rises before the comparison: with a budget of 100 the 100th read passes and the
    // 101st throws.
    if (++m_relatedReads > budget) {
        throw RelatedReadBudgetError(
            QStringLiteral("Related resources are read more than %1 times in one document")
                .arg(budget));
    }
}

qint64 Included::placeOf(JsonValue element)
{
    // A parsed element is a document pointer and a place on that document's tape.
    struct TapeRef
    {
        const void *document;
        size_t index;
    };
    // Only the size is checked here. The order of the two members rests on simdjson's own layout,
    // so it needs checking again when that library changes.
    static_assert(sizeof(TapeRef) == sizeof(simdjson::dom::element));
    const simdjson::dom::element e = JsonAccess::element(element);
    TapeRef ref;
    std::memcpy(static_cast<void *>(&ref), static_cast<const void *>(&e), sizeof(ref));
    // The document pointer is dropped, so the number tells values apart only within one document.
    return qint64(ref.index);
}

bool Included::isOnPath(std::string_view type, std::string_view id) const
{
    const int at = indexOf(type, id);
    return at >= 0 && isOnPath(at);
}

bool Included::isOnPath(int index) const
{
    if (index < 0) {
        return false;
    }
    const int place = placeOnPath(index);
    // A "no" is noted as well as a "yes": a value read because a resource was not on the path
    // stops fitting once it is.
    noteAsked(index, place);
    return place >= 0;
}

Included::PathScope::PathScope(const Included &included, std::string_view type, std::string_view id)
    : PathScope(included, included.indexOf(type, id))
{ }

Included::PathScope::PathScope(const Included &included, int index)
{
    // A record that is not included can never be pointed at, so it need not be on the path; -1
    // keeps pushes and pops paired all the same.
    if (!included.m_path.empty() && included.m_path.back() == index && index >= 0) {
        // The resource is already innermost. Leaving before m_included is set means the destructor
        // pops nothing for this scope.
        return;
    }
    included.m_path.push_back(index);
    m_included = &included;
}

Included::PathScope::~PathScope()
{
    if (m_included) {
        m_included->m_path.pop_back();
    }
}

// --- Remembering readings -----------------------------------------------------------------------

void Included::SmallSet::add(int item)
{
    // Testing contains() first lets a full set accept an item it already holds without
    // overflowing.
    if (overflowed || contains(item)) {
        return;
    }
    if (count == kCapacity) {
        // The item is dropped, so from here on the set is incomplete and whoever relies on it must
        // look at this flag.
        overflowed = true;
        return;
    }
    items[count++] = item;
}

// Turns the list of items into a bit mask kept in the same words. Items that share a bit can no
// longer be told apart, so a spilled set may claim too much but does not lose an item.
void Included::AskedSet::spill()
{
    // Built aside because `words` is still being read as a list.
    std::uint32_t mask[kWords] = {};
    for (int i = 0; i < count; ++i) {
        const int bit = bitOf(int(words[i]));
        mask[bit / 32] |= std::uint32_t(1) << (bit % 32);
    }
    std::memcpy(words, mask, sizeof(words));
    spilled = true;
}

void Included::AskedSet::add(int item)
{
    if (!spilled) {
        if (contains(item)) {
            return;
        }
        if (count < kWords) {
            words[count++] = std::uint32_t(item);
            return;
        }
        // The item that found the list full is not in it yet; it is added as a bit below.
        spill();
    }
    const int bit = bitOf(item);
    words[bit / 32] |= std::uint32_t(1) << (bit % 32);
}

void Included::AskedSet::addAll(const std::uint32_t *other, int otherCount, bool otherSpilled)
{
    if (!otherSpilled) {
        for (int i = 0; i < otherCount; ++i) {
            add(int(other[i]));
        }
        return;
    }
    // Two masks can be joined word by word, a list and a mask cannot, so even a short list is
    // converted first.
    if (!spilled) {
        spill();
    }
    for (int i = 0; i < kWords; ++i) {
        words[i] |= other[i];
    }
}

void Included::merge(Frame &into, const Sets &sets, const Included &in)
{
    // Everything asked about passes to the outer reading, but a hit only when it lies above that
    // reading's own resource. With path [4, 7, 9], the reading of 7 has depth 1: from the reading
    // of 9 it takes a hit on 4 (place 0) but not one on 7 (place 1).
    into.asked.addAll(sets.asked, sets.askedCount, sets.spilled);
    for (int i = 0; i < sets.hitCount; ++i) {
        const int place = in.placeOnPath(sets.hits[i]);
        if (place >= 0 && size_t(place) < into.depth) {
            into.hits.add(sets.hits[i]);
        }
    }
}

void Included::noteAsked(int index, int place) const
{
    // m_buildTargets counts, for each entry, the open builds that list it, so other entries skip
    // the searches. The index must not be negative.
    if (!m_builds.empty() && m_buildTargets[size_t(index)] != 0) {
        for (ListBuild *build : m_builds) {
            if (std::binary_search(build->m_targets.begin(), build->m_targets.end(), index)) {
                build->m_seen.push_back(index);
            }
        }
    }
    if (m_frames.empty()) {
        return;
    }
    Frame &frame = m_frames.back();
    // Only the innermost frame is written; the outer ones receive it when ~Reading() merges.
    frame.asked.add(index);
    if (place >= 0 && size_t(place) < frame.depth) {
        frame.hits.add(index);
    }
}

// Suppose 9 was read under path [4, 9] and asked about 4 and 7, so only 4 was a hit. Under [9] the
// value is refused because 4 is gone, and under [7, 4, 9] because 7 has appeared. A spilled set
// may refuse needlessly when two items share a bit, which costs only a new reading.
bool Included::holds(const Sets &memo) const
{
    const auto hit = [&memo](int at) {
        return std::find(memo.hits, memo.hits + memo.hitCount, at) != memo.hits + memo.hitCount;
    };
    for (int i = 0; i < memo.hitCount; ++i) {
        if (placeOnPath(memo.hits[i]) < 0) {
            return false;
        }
    }
    // Everything on the path above the resource itself (the innermost): what the reading asked
    // about must be there exactly when it was there before.
    for (size_t i = 0; i + 1 < m_path.size(); ++i) {
        const int at = m_path[i];
        if (at >= 0 && AskedSet::contains(memo.asked, memo.askedCount, memo.spilled, at) && !hit(at)
            && !isHiddenPlace(i)) {
            return false;
        }
    }
    return true;
}

const Included::Memo *Included::recalled(const void *kind) const
{
    if (m_path.empty() || m_path.back() < 0) {
        return nullptr;
    }
    const int index = m_path.back();
    const Memo *found = m_memos.find(MemoKey { index, kind });
    if (!found) {
        return nullptr;
    }
    const Sets sets = setsOf(*found);
    if (!holds(sets)) {
        return nullptr;
    }
    // The reading in progress now depends on the same answers as the recalled value, just as if
    // the resource had been read afresh.
    if (!m_frames.empty()) {
        merge(m_frames.back(), sets, *this);
    }
    return found;
}

void Included::keep(
    const void *kind, const Reading &reading, std::shared_ptr<const void> value) const
{
    // Only readings that overflowed neither set are kept (see worthKeeping()).
    const Sets sets = setsOf(reading.frame());
    // The path must still end with the resource that was read, since its index becomes part of the
    // key.
    const int index = m_path.back();
    Memo &memo = m_memos[MemoKey { index, kind }];
    memo.value = std::move(value);
    // The offset is taken before the words are appended, hits first and then asked; setsOf() has
    // to find them in that order. Keeping a second value under the same key leaves the earlier
    // words behind in m_memoSets.
    memo.sets = std::uint32_t(m_memoSets.size());
    memo.hitCount = std::uint8_t(sets.hitCount);
    memo.askedCount = std::uint8_t(sets.askedCount);
    memo.spilled = sets.spilled;
    m_memoSets.insert(m_memoSets.end(), reinterpret_cast<const std::uint32_t *>(sets.hits),
        reinterpret_cast<const std::uint32_t *>(sets.hits) + sets.hitCount);
    m_memoSets.insert(m_memoSets.end(), sets.asked, sets.asked + sets.askedCount);
}

Included::Reading::Reading(const Included &included)
    : m_included(included)
    , m_exceptions(std::uncaught_exceptions())
{
    // The resource must already be on the path, or the subtraction wraps around. Depth is its own
    // place: 2 for path [4, 7, 9], so smaller places are the resources above it.
    included.m_frames.emplace_back(included.m_path.size() - 1);
}

Included::Reading::~Reading()
{
    auto &frames = m_included.m_frames;
    if (frames.size() > 1) {
        const Frame &frame = frames.back();
        Frame &parent = frames[frames.size() - 2];
        // Comparing with the count taken at the start tells an exception leaving this reading from
        // one that was already under way when it opened.
        if (frame.failed || std::uncaught_exceptions() > m_exceptions) {
            // A reading that failed may have been caught and stepped over by the reader above,
            // whose result then depends on the failure: never keep that one.
            parent.failed = true;
        }
        // An overflowed set has dropped items, so the merge alone would make the parent's set look
        // complete.
        if (frame.hits.overflowed) {
            parent.hits.overflowed = true;
        }
        if (frame.asked.overflowed) {
            parent.asked.overflowed = true;
        }
        merge(parent, setsOf(frame), m_included);
    }
    // Popped last, because `frame` refers to this element during the merge.
    frames.pop_back();
}

bool Included::Reading::worthKeeping() const
{
    const Frame &f = frame();
    if (f.failed || f.hits.overflowed || f.asked.overflowed) {
        return false;
    }
    // A resource referred to once is not worth a copy: keep it from its second reading on. While
    // a shared list is read, its elements' direct parts are read again by the elements' other
    // places in the document (the page's own orders): keep those at once. Their own parts come
    // with them when they are handed out, so keeping those too would only hold a second copy of
    // every order line until the document is gone.
    const int index = m_included.m_path.back();
    if (index < 0) {
        return false;
    }
    // Elements sit at place m_elementDepth and their direct parts one further. A build started
    // under path [3] has element depth 1, so in [3, 12, 20] the reading of part 20, at depth 2, is
    // kept at once.
    if (!m_included.m_builds.empty() && f.depth == m_included.m_builds.back()->m_elementDepth + 1) {
        return true;
    }
    auto &requests = m_included.m_requests;
    if (requests.size() < m_included.m_entries.size()) {
        requests.resize(m_included.m_entries.size(), 0);
    }
    // Counted per resource and not per kind, so readings of two kinds add up. The count stops at 2
    // and cannot wrap.
    quint8 &seen = requests[size_t(index)];
    if (seen < 2) {
        ++seen;
    }
    return seen >= 2;
}

// --- Shared lists -------------------------------------------------------------------------------

void Included::splitPath(
    const std::vector<int> &targets, std::vector<int> &rest, std::vector<int> &own) const
{
    for (size_t i = 0; i < m_path.size(); ++i) {
        const int at = m_path[i];
        if (at < 0 || isHiddenPlace(i)) {
            continue;
        }
        // `targets` must be sorted for this search. Both results come out in path order, so a
        // caller that searches `own` has to sort it first.
        if (std::binary_search(targets.begin(), targets.end(), at)) {
            own.push_back(at);
        } else {
            rest.push_back(at);
        }
    }
}

// Tells the caller to build the list, to read it plainly, or to take the kept items without those
// at the positions in leftOut. Kept items fit when the path outside the list's targets is the same
// and no element asked about a target that is on the path now.
Included::ListUse Included::useList(JsonValue data, const void *kind) const
{
    // Whatever holds this list is read differently from one path to another: never kept whole.
    if (!m_frames.empty()) {
        m_frames.back().asked.overflowed = true;
    }
    ListUse use;
    const ListBase *found = m_lists.find(MemoKey { placeOf(data), kind });
    if (!found) {
        use.build = true;
        return use;
    }
    const ListBase &base = *found;
    if (base.plain) {
        use.plain = true;
        return use;
    }
    std::vector<int> rest;
    std::vector<int> own;
    splitPath(base.targets, rest, own);
    for (const int at : own) {
        // The kept items were read with the answer that this resource is not on the path, which is
        // wrong for the present one.
        if (std::binary_search(base.seen.begin(), base.seen.end(), at)) {
            use.build = true;
            return use;
        }
    }
    // The comparison includes order, so the same resources in another order also lead to a new
    // build.
    if (rest != base.restOfPath) {
        use.build = true;
        return use;
    }
    for (const int at : own) {
        auto range = std::equal_range(base.places.begin(), base.places.end(),
            std::pair<int, qsizetype>(at, 0),
            [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto it = range.first; it != range.second; ++it) {
            use.leftOut.append(it->second);
        }
    }
    // Positions were gathered in path order; sorting puts them in list order.
    std::sort(use.leftOut.begin(), use.leftOut.end());
    use.items = base.items;
    return use;
}

Included::ListBuild::ListBuild(const Included &included, JsonValue data, const void *kind)
    : m_included(included)
    , m_key { placeOf(data), kind }
    , m_hiddenBefore(included.m_hiddenPlaces.size())
    , m_elementDepth(included.m_path.size())
{
    for (const JsonValue element : data.elements()) {
        const JsonValue type = element["type"];
        const JsonValue id = element["id"];
        if (type.isText() && id.isText()) {
            const int at = included.indexOf(type.textView(), id.textView());
            if (at >= 0) {
                m_targets.push_back(at);
            }
        }
    }
    std::sort(m_targets.begin(), m_targets.end());
    m_targets.erase(std::unique(m_targets.begin(), m_targets.end()), m_targets.end());
    // Must run before the loop that hides places, since splitPath() skips hidden ones and would
    // then find none of this list's targets.
    included.splitPath(m_targets, m_restOfPath, m_hiddenNow);
    std::sort(m_hiddenNow.begin(), m_hiddenNow.end());
    for (size_t i = 0; i < included.m_path.size(); ++i) {
        const int at = included.m_path[i];
        if (at >= 0 && !included.isHiddenPlace(i)
            && std::binary_search(m_targets.begin(), m_targets.end(), at)) {
            // With its targets hidden, the list is read as if the path held none of them, so the
            // items can serve other paths that differ only in those targets.
            included.m_hiddenPlaces.push_back(i);
        }
    }
    if (included.m_buildTargets.size() < included.m_entries.size()) {
        included.m_buildTargets.resize(included.m_entries.size(), 0);
    }
    // Registered once m_targets is sorted and final, because noteAsked() runs a binary search on
    // it for each open build.
    included.m_builds.push_back(this);
    for (const int at : m_targets) {
        ++included.m_buildTargets[size_t(at)];
    }
}

Included::ListBuild::~ListBuild()
{
    // Cutting back to the earlier size removes only this build's places as long as builds nested
    // inside it have already ended.
    m_included.m_hiddenPlaces.resize(m_hiddenBefore);
    m_included.m_builds.erase(
        std::find(m_included.m_builds.begin(), m_included.m_builds.end(), this));
    for (const int at : m_targets) {
        --m_included.m_buildTargets[size_t(at)];
    }
}

void Included::ListBuild::abandon()
{
    ListBase &base = m_included.m_lists[m_key];
    base = ListBase {};
    // useList() tests this flag before it compares paths, so while this entry stands the answer is
    // a plain reading whatever the path.
    base.plain = true;
}

std::optional<QList<qsizetype>> Included::ListBuild::finish(
    std::shared_ptr<const void> items, const std::vector<int> &sources)
{
    std::sort(m_seen.begin(), m_seen.end());
    m_seen.erase(std::unique(m_seen.begin(), m_seen.end()), m_seen.end());
    // Only resources hidden by this build matter here; places hidden by an outer build were
    // skipped when m_hiddenNow was filled.
    for (const int at : m_hiddenNow) {
        if (std::binary_search(m_seen.begin(), m_seen.end(), at)) {
            // An element looked at a resource this path holds: what it read is not what this
            // path reads.
            abandon();
            return std::nullopt;
        }
    }
    ListBase base;
    base.items = std::move(items);
    // sources[i] is the entry behind item i, so both must be in the same order. Sources {7, 3, 7}
    // give places (3,1), (7,0), (7,2), and a path that holds 7 leaves out positions 0 and 2.
    for (size_t i = 0; i < sources.size(); ++i) {
        base.places.emplace_back(sources[i], qsizetype(i));
    }
    std::sort(base.places.begin(), base.places.end());
    // Copied rather than moved, since the destructor still needs m_targets to lower the counts.
    base.targets = m_targets;
    base.restOfPath = m_restOfPath;
    base.seen = m_seen;
    QList<qsizetype> leftOut;
    for (const auto &[at, place] : base.places) {
        if (std::binary_search(m_hiddenNow.begin(), m_hiddenNow.end(), at)) {
            leftOut.append(place);
        }
    }
    std::sort(leftOut.begin(), leftOut.end());
    m_included.m_lists[m_key] = std::move(base);
    return leftOut;
}

// --- Keeping the tables between documents ------------------------------------------------------

struct Included::Storage
{
    std::vector<Entry> entries;
    std::vector<Key> keys;
    std::vector<std::uint64_t> slotTable;
    std::vector<quint8> requests;
    MemoTable<Memo> memos;
    std::vector<std::uint32_t> memoSets;
    MemoTable<std::shared_ptr<const void>> once;
};

// At most two sets are kept (a page read while the previous one is still held), and none sized
// for more resources than a very large page holds.
struct StoragePool
{
    static constexpr size_t kKept = 2;
    static constexpr size_t kLargestKeptEntries = 200000;
    std::mutex mutex;
    std::vector<Included::Storage> kept;

    static StoragePool &instance()
    {
        // Never destroyed: a document may be dropped while statics are torn down.
        static auto *pool = new StoragePool;
        return *pool;
    }
};

// Serves both directions, taking tables from the pool and giving them back. A table added to
// Storage must be swapped here and cleared in giveStorage(), or one document's contents would
// reach the next.
void Included::swapTables(Storage &storage)
{
    std::swap(m_entries, storage.entries);
    std::swap(m_keys, storage.keys);
    std::swap(m_slots, storage.slotTable);
    std::swap(m_requests, storage.requests);
    std::swap(m_memos, storage.memos);
    std::swap(m_memoSets, storage.memoSets);
    std::swap(m_once, storage.once);
}

void Included::takeStorage()
{
    StoragePool &pool = StoragePool::instance();
    Storage storage;
    {
        // The lock covers only the handover from the pool; the swap works on local data.
        const std::lock_guard lock(pool.mutex);
        if (pool.kept.empty()) {
            return;
        }
        storage = std::move(pool.kept.back());
        pool.kept.pop_back();
    }
    swapTables(storage);
}

void Included::giveStorage()
{
    // Tables that were never filled or were moved away have no capacity worth keeping. Oversized
    // ones stay in place and are freed with their owner.
    if (m_entries.capacity() == 0 || m_entries.capacity() > StoragePool::kLargestKeptEntries) {
        return;
    }
    Storage storage;
    swapTables(storage);
    // Entries refer into the old document, so they must go before the tables are pooled; clearing
    // a vector keeps its capacity for the next one. This happens before the lock is taken, so
    // releasing remembered values does not hold up other threads.
    storage.entries.clear();
    storage.keys.clear();
    storage.slotTable.clear();
    storage.requests.clear();
    storage.memos.clear();
    storage.memoSets.clear();
    storage.once.clear();
    StoragePool &pool = StoragePool::instance();
    // `storage` is declared before the lock, so when the pool is full its memory is freed after
    // the mutex is released.
    const std::lock_guard lock(pool.mutex);
    if (pool.kept.size() < StoragePool::kKept) {
        pool.kept.push_back(std::move(storage));
    }
}

Included::~Included()
{
    giveStorage();
}

// No PathScope, Reading or ListBuild may be open on either object, because each keeps hold of the
// index it was opened on.
Included &Included::operator=(Included &&other) noexcept
{
    if (this != &other) {
        giveStorage();
        Storage tables;
        // Passing through empty tables leaves `other` without capacity, so its destructor gives
        // nothing to the pool. Whatever this object still held is freed with `tables`.
        other.swapTables(tables);
        swapTables(tables);
        m_path = std::move(other.m_path);
        m_frames = std::move(other.m_frames);
        m_firstOfType = std::move(other.m_firstOfType);
        m_lists = std::move(other.m_lists);
        m_hiddenPlaces = std::move(other.m_hiddenPlaces);
        m_builds = std::move(other.m_builds);
        m_buildTargets = std::move(other.m_buildTargets);
        m_relatedReads = other.m_relatedReads;
        m_documentBytes = other.m_documentBytes;
    }
    return *this;
}

// --- Building the index -------------------------------------------------------------------------

Included getIncludedByIdType(JsonValue included)
{
    Included index;
    if (included.isAbsent()) {
        return index;
    }
    // Taken before the checks that throw; if one does, the destructor of `index` hands the tables
    // back.
    index.takeStorage();
    if (!included.isArray()) {
        throw JsonTypeError(QStringLiteral("\"included\" must be a list, got %1")
                                .arg(QLatin1String(jsonKindName(included.kind()))));
    }
    const size_t count = size_t(included.size());
    index.m_entries.reserve(count);
    index.m_keys.reserve(count);
    // At most half full: the table is sized once for every element the list holds.
    size_t capacity = 16;
    // Doubling from 16 keeps the size a power of two, as slotOf() needs. For 100 elements it stops
    // at 256, the first size not below 200.
    while (capacity < count * 2) {
        capacity *= 2;
    }
    index.m_slots.assign(capacity, 0);
    qsizetype position = 0;
    for (const JsonValue element : included.elements()) {
        JsonValue type;
        JsonValue id;
        if (element.isObject()) {
            const JsonAccess::Place place = JsonAccess::place(element);
            size_t typeAt = 0;
            size_t idAt = 0;
            JsonAccess::typeAndId(place, typeAt, idAt);
            // A place of 0 means the member was not found. The value then stays absent, fails the
            // text check below and is reported by its kind.
            type = typeAt == 0 ? JsonValue() : JsonAccess::makeAt(place.document, typeAt);
            id = idAt == 0 ? JsonValue() : JsonAccess::makeAt(place.document, idAt);
        }
        if (!type.isText() || !id.isText()) {
            throw JsonTypeError(QStringLiteral(
                "Included resource %1: \"type\" and \"id\" must be text, got %2 and %3")
                                    .arg(position)
                                    .arg(QLatin1String(jsonKindName(type.kind())),
                                        QLatin1String(jsonKindName(id.kind()))));
        }
        // The entries keep these views and not copies, so the document's text must outlive the
        // index.
        const std::string_view typeText = type.textView();
        const std::string_view idText = id.textView();
        const Included::Key key = Included::Key::of(typeText, idText);
        const std::uint64_t h = key.hash();
        const size_t slot = index.slotOf(key, typeText, idText, h);
        if (index.m_slots[slot] == 0) {
            index.m_entries.push_back({ typeText, idText, element });
            index.m_keys.push_back(key);
            // Written after the push, so the size is already the index plus one: the third
            // distinct resource stores 3 and is read back as entry 2.
            index.m_slots[slot] = ((h >> 32) << 32) | std::uint64_t(index.m_entries.size());
        } else {
            // On a repeated type and id the later element wins, but it keeps the place of the
            // first one, which is the order firstOfType() goes by.
            index.m_entries[size_t(std::uint32_t(index.m_slots[slot])) - 1].resource = element;
        }
        // Counts repeated elements too, so an error names the element's zero-based position in the
        // list and not its entry index.
        ++position;
    }
    return index;
}
