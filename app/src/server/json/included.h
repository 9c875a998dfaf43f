#pragma once

#include "server/json/json_value.h"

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
class Included
{
public:
    struct Entry
    {
        std::string_view type;
        std::string_view id;
        JsonValue resource;
    };

    // The resource under exactly this ("type", "id"): both must be texts, so a linkage whose id is
    // a number finds nothing.
    std::optional<Resource> find(JsonValue type, JsonValue id) const;
    std::optional<Resource> find(std::string_view type, std::string_view id) const;
    bool contains(std::string_view type, std::string_view id) const
    {
        return find(type, id).has_value();
    }

    // In first-seen order; a later duplicate's value replaces the earlier one in place.
    const std::vector<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    bool isOnPath(std::string_view type, std::string_view id) const;

    // Reading related resources is bounded for every document, whatever its shape: a chain of
    // distinct resources would otherwise recurse without end, and resources whose references fan
    // out to shared targets are read again along every path that reaches them, which grows
    // exponentially with the document. A page's orders read each included resource a few times,
    // and their longest paths are a few resources deep; a ring of a hundred resources still reads
    // whole.
    static constexpr size_t kMaxPathLength = 256;
    static constexpr size_t kBaseRelatedReads = 10000;
    static constexpr size_t kRelatedReadsPerResource = 16;
    // Counts one related resource about to be read: JsonTypeError when the path is already
    // kMaxPathLength long or the document has used up its reads.
    void countRelatedRead() const;

    // Puts a resource on the reading path for its lifetime; does nothing when it is already the
    // innermost one.
    class PathScope
    {
    public:
        PathScope(const Included &included, std::string_view type, std::string_view id);
        ~PathScope();
        PathScope(const PathScope &) = delete;
        PathScope &operator=(const PathScope &) = delete;

    private:
        const Included *m_included = nullptr;
    };

private:
    friend Included getIncludedByIdType(JsonValue included);

    struct Key
    {
        std::string_view type;
        std::string_view id;
        bool operator==(const Key &) const = default;
    };
    static size_t hash(std::string_view type, std::string_view id) noexcept;
    // Open addressing over m_entries: each slot holds an entry's position + 1, or 0 when empty.
    // Built once, never erased from; a few thousand resources per page make node-based maps the
    // larger part of the cost.
    size_t slotOf(std::string_view type, std::string_view id, size_t hash) const;

    std::vector<Entry> m_entries;
    std::vector<size_t> m_hashes; // per entry
    std::vector<quint32> m_slots;
    mutable std::vector<Key> m_path;
    mutable size_t m_relatedReads = 0;
};

// Builds the index from a document's "included" value. Missing or null gives an empty index; any
// other value must be a list whose elements all have a text "type" and a text "id", else
// JsonTypeError.
Included getIncludedByIdType(JsonValue included);
