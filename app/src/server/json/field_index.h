#pragma once

#include "server/json/json_value.h"

#include <cstdint>
#include <cstring>
#include <string_view>

// The members of one JSON map, walked once into a small hash table so that each key lookup after
// that costs a hash and usually one comparison, instead of walking the map again. Looking up keys
// a map lacks (most optional keys of a record) is the common case and usually ends at an empty
// slot. Maps with more members than it holds are looked up in the map itself.
class FieldIndex
{
public:
    FieldIndex() = default;
    // `map` may be any value; only a map has members.
    explicit FieldIndex(JsonValue map);

    JsonValue find(std::string_view key) const;

    // Several keys of one map looked up in one walk: out[i] is the first member named keys[i]
    // (as a lookup by key gives), or missing.
    static void findEach(JsonValue map, const std::string_view *keys, JsonValue *out, int count);

    // A quick hash of a short text (keys, types and ids): its first and last eight bytes and its
    // length.
    static std::uint64_t hashText(std::string_view text)
    {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        const size_t n = text.size();
        if (n >= 8) {
            std::memcpy(&head, text.data(), 8);
            std::memcpy(&tail, text.data() + n - 8, 8);
        } else if (n > 0) {
            std::memcpy(&head, text.data(), n);
        }
        const std::uint64_t h = (head ^ (tail * 0x9e3779b97f4a7c15ULL) ^ n) * 0xff51afd7ed558ccdULL;
        return h ^ (h >> 32);
    }

private:
    static constexpr int kCapacity = 40;
    static constexpr int kTable = 64; // a power of two, above kCapacity
    struct Slot
    {
        const char *key;
        std::uint32_t length;
        std::uint32_t value; // the value's place in the document
    };

    JsonValue m_map;
    const void *m_document = nullptr;
    int m_count = -1; // -1: look keys up in the map itself
    std::uint8_t m_table[kTable]; // slot + 1, or 0 when empty
    Slot m_slots[kCapacity];
};
