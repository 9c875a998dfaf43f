#pragma once

#include "server/json/field_index.h"
#include "server/json/json_value.h"
#include "server/json/memo_table.h"

#include <QList>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// One resource object of a server document: {"type", "id", "attributes", "relationships"}.
// A view: nothing is checked until a reader asks.
class Resource
{
public:
    Resource() = default;
    explicit Resource(JsonValue json)
        : m_json(json)
    { }

    JsonValue json() const { return m_json; }
    JsonValue type() const { return m_json["type"]; }
    JsonValue id() const { return m_json["id"]; }
    JsonValue attributes() const { return m_json["attributes"]; }
    JsonValue relationships() const { return m_json["relationships"]; }

private:
    JsonValue m_json;
};

// The included resources of a server document by ("type", "id"), in the order of the "included"
// list. It also carries the path of resources being read, so that a relationship pointing back at
// a resource already being read counts as not included and cyclic documents terminate.
//
// It is also the identity map of one reading: a related record read once is handed out again
// (a copy of the same values, sharing their texts and lists) for every later reference to it,
// as long as the path of resources being read would not have changed what was read. For that,
// each reading notes which resources it found on the path and which ones it asked about.
class Included
{
    // A resource (or a document element) and the kind of reading done with it.
    using MemoKey = MemoTableKey;

public:
    struct Entry
    {
        std::string_view type;
        std::string_view id;
        JsonValue resource;
    };

    Included() = default;
    Included(const Included &) = default;
    Included &operator=(const Included &) = default;
    Included(Included &&) noexcept = default;
    Included &operator=(Included &&other) noexcept;
    // Hands its tables to the next document read on this thread (see Storage).
    ~Included();

    // The resource under exactly this ("type", "id"): both must be texts, so a linkage whose id is
    // a number finds nothing.
    std::optional<Resource> find(JsonValue type, JsonValue id) const;
    std::optional<Resource> find(std::string_view type, std::string_view id) const;
    bool contains(std::string_view type, std::string_view id) const
    {
        return find(type, id).has_value();
    }
    // The first included resource of this type, if any (looked for once per type).
    std::optional<Resource> firstOfType(std::string_view type) const;

    // In first-seen order; a later duplicate's value replaces the earlier one in place.
    const std::vector<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // The position of ("type", "id") in entries(), or -1.
    int indexOf(std::string_view type, std::string_view id) const;

    bool isOnPath(std::string_view type, std::string_view id) const;
    bool isOnPath(int index) const;
    // The resource innermost on the path, or -1.
    int innermost() const { return m_path.empty() ? -1 : m_path.back(); }

    // Reading related resources is bounded for every document, whatever its shape: a chain of
    // distinct resources would otherwise recurse without end, and resources whose references fan
    // out to shared targets are read again along every path that reaches them, which grows
    // exponentially with the document. The reads allowed grow with the document, in resources and
    // in bytes: every reference a document carries takes more than kBytesPerRelatedRead bytes to
    // write, so a page whose records each read their references a few times (many orders sharing
    // one customer or one source included) always reads whole, while a document whose reads
    // multiply along its paths runs out. A ring of a hundred resources still reads whole.
    static constexpr size_t kMaxPathLength = 256;
    static constexpr size_t kBaseRelatedReads = 10000;
    static constexpr size_t kRelatedReadsPerResource = 16;
    static constexpr size_t kBytesPerRelatedRead = 4;
    // Counts one related resource about to be read: JsonTypeError when the path is already
    // kMaxPathLength long, RelatedReadBudgetError when the document has used up its reads.
    void countRelatedRead() const;
    // The size of the document the index was read from, in bytes: it raises the reads allowed.
    void setDocumentBytes(size_t bytes) { m_documentBytes = bytes; }

    // Puts a resource on the reading path for its lifetime; does nothing when it is already the
    // innermost one.
    class PathScope
    {
    public:
        PathScope(const Included &included, std::string_view type, std::string_view id);
        PathScope(const Included &included, int index);
        ~PathScope();
        PathScope(const PathScope &) = delete;
        PathScope &operator=(const PathScope &) = delete;

    private:
        const Included *m_included = nullptr;
    };

    // Reads the resource innermost on the path (the one a relationship just resolved to) with
    // `read`, or hands out what an earlier reading of it with the same `kind` of reader gave when
    // that still holds on the current path. `kind` names the reader (one per record type).
    template<class T, class Read> T recall(const void *kind, Read &&read) const
    {
        if (const Memo *memo = recalled(kind)) {
            return *static_cast<const T *>(memo->value.get());
        }
        Reading reading(*this);
        T value = read();
        if (reading.worthKeeping()) {
            keep(kind, reading, std::make_shared<const T>(value));
        }
        return value;
    }

    // As recall(), handing out the one record kept rather than a copy of it.
    template<class T, class Read>
    std::shared_ptr<const T> recallShared(const void *kind, Read &&read) const
    {
        if (const Memo *memo = recalled(kind)) {
            return std::static_pointer_cast<const T>(memo->value);
        }
        Reading reading(*this);
        std::shared_ptr<const T> value = std::make_shared<const T>(read());
        if (reading.worthKeeping()) {
            keep(kind, reading, value);
        }
        return value;
    }

    // A value worked out from one element of the document alone (nothing of the reading path
    // goes into it), worked out once per reading; `kind` names the way it is worked out.
    template<class T, class Read> T once(JsonValue element, const void *kind, Read &&read) const
    {
        const MemoKey key { placeOf(element), kind };
        if (const auto *found = m_once.find(key)) {
            return *static_cast<const T *>(found->get());
        }
        T value = read();
        m_once[key] = std::make_shared<const T>(value);
        return value;
    }

    // Lists of related records shared between the places that list the same resources (see
    // RecordList). useList() hands out the list read earlier from the relationship data `data`
    // when it holds on the current path, with the places this path leaves out; otherwise it says
    // to read the list with a ListBuild, or (`plain`) to read it as any other list.
    struct ListUse
    {
        std::shared_ptr<const void> items;
        QList<qsizetype> leftOut;
        bool build = false;
        bool plain = false;
    };
    ListUse useList(JsonValue data, const void *kind) const;

    // Reads a list to share: while it lives, the list's own resources are hidden from the path (so
    // every element is read, as from a place on no element's path) and any look at them by the
    // elements' readings is noted (a list whose elements look at each other is not shared).
    class ListBuild
    {
    public:
        ListBuild(const Included &included, JsonValue data, const void *kind);
        ~ListBuild();
        ListBuild(const ListBuild &) = delete;
        ListBuild &operator=(const ListBuild &) = delete;

        // The elements read, with the entry each was read from, in order; gives the places the
        // current path leaves out, or none when the list cannot be shared after all.
        std::optional<QList<qsizetype>> finish(
            std::shared_ptr<const void> items, const std::vector<int> &sources);
        // The list is read as any other list from now on.
        void abandon();

    private:
        friend class Included;
        const Included &m_included;
        MemoKey m_key;
        std::vector<int> m_targets; // sorted
        std::vector<int> m_restOfPath;
        std::vector<int> m_hiddenNow;
        size_t m_hiddenBefore;
        size_t m_elementDepth; // where each element goes on the path while it is read
        std::vector<int> m_seen; // list resources the elements' readings looked at
    };

private:
    friend Included getIncludedByIdType(JsonValue included);
    friend class RecordReader;

    // What a lookup compares an entry with: the words of its type and id (see TextWords) and
    // their lengths, kept beside the slots so that most lookups never touch the texts themselves,
    // which lie scattered through a large document.
    struct Key
    {
        TextWords type;
        TextWords id;
        std::uint32_t typeLength;
        std::uint32_t idLength;
        static Key of(std::string_view type, std::string_view id)
        {
            return Key { TextWords::of(type), TextWords::of(id), std::uint32_t(type.size()),
                std::uint32_t(id.size()) };
        }
        std::uint64_t hash() const;
    };
    // Open addressing over m_entries: each slot holds an entry's position + 1 (0 when empty) in its
    // low half and the top of the entry's hash in its high half. Built once, never erased from; a
    // few thousand resources per page make node-based maps the larger part of the cost.
    size_t slotOf(
        const Key &key, std::string_view type, std::string_view id, std::uint64_t hash) const;

    // A small set of entry positions; past its capacity it only remembers that it overflowed.
    // Only the first `count` items are ever read, so the rest are left unset.
    struct SmallSet
    {
        static constexpr int kCapacity = 16;
        SmallSet() { }
        int count = 0;
        bool overflowed = false;
        int items[kCapacity];
        bool contains(int item) const
        {
            for (int i = 0; i < count; ++i) {
                if (items[i] == item) {
                    return true;
                }
            }
            return false;
        }
        void add(int item);
    };

    // The resources a reading asked about. Exact while small; past its capacity the same words
    // become a bit mask of the positions, which can only err towards "asked" (a reading held for
    // one that may not hold is read again, never the other way round). A record with many parts
    // (an order line with its products and options) asks about more than the exact set holds, and
    // without the mask could never be handed out again. `overflowed` means "assume it asked about
    // anything": such a reading is never kept. Only the first `count` words are read until the
    // words become a mask.
    struct AskedSet
    {
        static constexpr int kWords = 16;
        static constexpr int kBits = kWords * 32;
        AskedSet() { }
        int count = 0;
        bool spilled = false; // words[] is a bit mask
        bool overflowed = false;
        std::uint32_t words[kWords];
        static bool contains(const std::uint32_t *words, int count, bool spilled, int item)
        {
            if (spilled) {
                const int bit = bitOf(item);
                return (words[bit / 32] >> (bit % 32)) & 1U;
            }
            for (int i = 0; i < count; ++i) {
                if (int(words[i]) == item) {
                    return true;
                }
            }
            return false;
        }
        bool contains(int item) const { return contains(words, count, spilled, item); }
        void add(int item);
        // The words of another set: `count` exact items, or a whole mask when `spilled`.
        void addAll(const std::uint32_t *other, int otherCount, bool otherSpilled);

    private:
        static int bitOf(int item)
        {
            return int((std::uint32_t(item) * 2654435761U) >> 23); // 0 .. kBits - 1
        }
        void spill();
    };

    // What one reading of a related resource found on the path and asked about.
    struct Frame
    {
        explicit Frame(size_t at)
            : depth(at)
        { }
        size_t depth; // the resource's place on the path
        SmallSet hits; // resources further up the path it found there (so left out)
        AskedSet asked; // every resource it asked about
        bool failed = false;
    };

    // What a kept reading found and asked about, as it lies in m_memoSets: `hitCount` entry
    // positions, then the asked set's words (AskedSet::kWords of them when spilled). A kept
    // reading never overflowed either set.
    struct Sets
    {
        const int *hits;
        const std::uint32_t *asked;
        int hitCount;
        int askedCount;
        bool spilled;
    };
    struct Memo
    {
        std::shared_ptr<const void> value;
        std::uint32_t sets = 0; // position in m_memoSets
        std::uint8_t hitCount = 0;
        std::uint8_t askedCount = 0;
        bool spilled = false;
    };
    Sets setsOf(const Memo &memo) const
    {
        const std::uint32_t *at = m_memoSets.data() + memo.sets;
        return Sets { reinterpret_cast<const int *>(at), at + memo.hitCount, memo.hitCount,
            memo.askedCount, memo.spilled };
    }
    static Sets setsOf(const Frame &frame)
    {
        return Sets { frame.hits.items, frame.asked.words, frame.hits.count,
            frame.asked.spilled ? AskedSet::kWords : frame.asked.count, frame.asked.spilled };
    }

    // Pushes a frame for the resource innermost on the path; on leaving, hands what it noted to
    // the enclosing frame.
    class Reading
    {
    public:
        explicit Reading(const Included &included);
        ~Reading();
        Reading(const Reading &) = delete;
        Reading &operator=(const Reading &) = delete;
        bool worthKeeping() const;
        const Frame &frame() const { return m_included.m_frames.back(); }

    private:
        const Included &m_included;
        int m_exceptions;
    };

    const Memo *recalled(const void *kind) const;
    void keep(const void *kind, const Reading &reading, std::shared_ptr<const void> value) const;
    // `place` is the index's place on the path (placeOnPath()).
    void noteAsked(int index, int place) const;
    bool holds(const Sets &sets) const;
    // The first place of `index` on the path, or -1; hidden places do not count.
    int placeOnPath(int index) const;
    bool isHiddenPlace(size_t place) const;
    static qint64 placeOf(JsonValue element);
    struct ListBase
    {
        std::shared_ptr<const void> items;
        std::vector<std::pair<int, qsizetype>> places; // (entry, place in items), sorted
        std::vector<int> targets; // sorted, unique
        std::vector<int> restOfPath; // the path it was read on, less the list's own resources
        std::vector<int> seen; // sorted: list resources the elements' readings looked at
        bool plain = false;
    };
    // The visible path split into the list's own resources and the rest.
    void splitPath(
        const std::vector<int> &targets, std::vector<int> &rest, std::vector<int> &own) const;
    static void merge(Frame &into, const Sets &sets, const Included &in);

    // The tables of one reading, kept between documents: a page of orders indexes thousands of
    // resources, and fresh memory for its tables every page costs page faults and the allocator's
    // clean-up of the previous page, more than the indexing itself.
    struct Storage;
    friend struct StoragePool;
    void takeStorage();
    void swapTables(Storage &storage);
    void giveStorage();

    std::vector<Entry> m_entries;
    std::vector<Key> m_keys; // per entry
    std::vector<std::uint64_t> m_slots;
    mutable std::vector<int> m_path; // entry positions; -1 for a record that is not included
    mutable std::vector<Frame> m_frames;
    mutable std::vector<quint8> m_requests; // per entry: readings asked for so far (capped)
    mutable MemoTable<Memo> m_memos;
    mutable std::vector<std::uint32_t> m_memoSets;
    mutable std::vector<std::pair<std::string, int>> m_firstOfType;
    mutable MemoTable<std::shared_ptr<const void>> m_once;
    mutable MemoTable<ListBase> m_lists;
    mutable std::vector<size_t> m_hiddenPlaces;
    mutable std::vector<ListBuild *> m_builds;
    mutable std::vector<int> m_buildTargets; // per entry: how many of m_builds list it
    mutable size_t m_relatedReads = 0;
    size_t m_documentBytes = 0;
};

// Builds the index from a document's "included" value. Missing or null gives an empty index; any
// other value must be a list whose elements all have a text "type" and a text "id", else
// JsonTypeError.
Included getIncludedByIdType(JsonValue included);
