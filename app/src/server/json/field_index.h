#pragma once

#include "server/json/json_value.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

// The first and last eight bytes of a short text (keys, types and ids), as two words: `head` is
// the first min(n, 8) bytes, zero-filled, `tail` the last eight bytes when there are eight or more
// (else 0). Two texts of at most 16 bytes and the same length are equal exactly when their words
// are, so keys compare as two words instead of byte by byte.
struct TextWords
{
    // No initial values: an index holds forty of these and fills only those it uses.
    std::uint64_t head;
    std::uint64_t tail;

    [[gnu::always_inline]] static constexpr TextWords of(std::string_view text)
    {
        const size_t n = text.size();
        TextWords out { 0, 0 };
        if (std::is_constant_evaluated()) {
            for (size_t i = 0; i < n && i < 8; ++i) {
                out.head |= std::uint64_t(std::uint8_t(text[i])) << (8 * i);
            }
            if (n >= 8) {
                for (size_t i = 0; i < 8; ++i) {
                    out.tail |= std::uint64_t(std::uint8_t(text[n - 8 + i])) << (8 * i);
                }
            }
            return out;
        }
        const char *p = text.data();
        if (n >= 8) {
            std::memcpy(&out.head, p, 8);
            std::memcpy(&out.tail, p + n - 8, 8);
        } else if (n >= 4) {
            // Two overlapping four-byte reads give the n bytes exactly (no read past the text).
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + n - 4, 4);
            out.head = std::uint64_t(low) | (std::uint64_t(high) << (8 * (n - 4)));
        } else if (n > 0) {
            out.head = std::uint64_t(std::uint8_t(p[0]))
                | (std::uint64_t(std::uint8_t(p[n / 2])) << (8 * (n / 2)))
                | (std::uint64_t(std::uint8_t(p[n - 1])) << (8 * (n - 1)));
        }
        return out;
    }

    constexpr std::uint64_t hash(size_t length) const
    {
        const std::uint64_t h
            = (head ^ (tail * 0x9e3779b97f4a7c15ULL) ^ length) * 0xff51afd7ed558ccdULL;
        return h ^ (h >> 32);
    }

    constexpr bool operator==(const TextWords &) const = default;

    // Whether two texts of the same length n > 16 hold the same bytes between their words, read
    // eight bytes at a time (the last read overlaps the one before it): keys are short, and a call
    // out to the library's byte comparison costs more than the few reads.
    [[gnu::always_inline]] static bool sameMiddle(const char *a, const char *b, size_t n)
    {
        for (size_t i = 8; i < n - 8; i += 8) {
            const size_t at = i < n - 16 ? i : n - 16;
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + at, 8);
            std::memcpy(&y, b + at, 8);
            if (x != y) {
                return false;
            }
        }
        return true;
    }
};

// A key a record looks up, with its words and hash worked out once: at compile time for the
// literal keys records are written with, at the call for any other text.
class FieldKey
{
public:
    template<size_t N>
    consteval FieldKey(const char (&literal)[N]) // NOLINT: literals convert implicitly
        : FieldKey(std::string_view(literal, N - 1), 0)
    { }
    FieldKey(std::string_view text) // NOLINT: any text converts implicitly
        : FieldKey(text, 0)
    { }

    constexpr std::string_view text() const { return m_text; }
    constexpr operator std::string_view() const { return m_text; } // NOLINT
    constexpr const TextWords &words() const { return m_words; }
    constexpr std::uint64_t hash() const { return m_hash; }
    constexpr size_t size() const { return m_text.size(); }

private:
    constexpr FieldKey(std::string_view text, int)
        : m_text(text)
        , m_words(TextWords::of(text))
        , m_hash(m_words.hash(text.size()))
    { }

    std::string_view m_text;
    TextWords m_words;
    std::uint64_t m_hash;
};

// The members of one JSON map, walked once so that each key lookup after that compares two words
// per member instead of walking the map again. Most records' maps are small: their members are
// compared in order. Larger maps also get a small hash table, so that a lookup costs a hash and
// usually one comparison; looking up keys a map lacks (most optional keys of a record) is the
// common case and usually ends at an empty slot. Maps with more members than it holds are looked
// up in the map itself.
class FieldIndex
{
public:
    FieldIndex() = default;
    // `map` may be any value; only a map has members.
    explicit FieldIndex(JsonValue map) { build(map); }
    // Indexes `map` in place (an index is large: building one into a temporary and copying it
    // costs more than the walk).
    void build(JsonValue map);

    JsonValue find(const FieldKey &key) const;

    // A quick hash of a short text (keys, types and ids): its first and last eight bytes and its
    // length.
    static std::uint64_t hashText(std::string_view text)
    {
        return TextWords::of(text).hash(text.size());
    }

private:
    static constexpr int kCapacity = 40;
    static constexpr int kLinear = 8; // up to this many members, no hash table
    static constexpr int kTable = 64; // a power of two, above kCapacity
    struct Slot
    {
        TextWords words;
        const char *key;
        std::uint32_t length;
        std::uint32_t value; // the value's place in the document
    };
    bool matches(const Slot &slot, const FieldKey &key) const;
    JsonValue valueOf(const Slot &slot) const;

    JsonValue m_map;
    const void *m_document = nullptr;
    int m_count = -1; // -1: look keys up in the map itself
    std::uint8_t m_table[kTable]; // slot + 1, or 0 when empty; only past kLinear members
    Slot m_slots[kCapacity];
};
