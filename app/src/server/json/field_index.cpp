#include "server/json/field_index.h"

#include "server/json/json_access.h"

#include <cstring>

namespace {

// Two texts of the same length whose words are equal: equal when they are at most 16 bytes long,
// else the bytes between the words decide.
inline bool sameText(
    const TextWords &a, const char *aText, const TextWords &b, const char *bText, size_t n)
{
    if (a != b) {
        return false;
    }
    return n <= 16 || TextWords::sameMiddle(aText, bText, n);
}

} // namespace

void FieldIndex::build(JsonValue map)
{
    m_map = map;
    m_document = nullptr;
    if (!map.isObject()) {
        m_count = 0;
        return;
    }
    const JsonAccess::Place place = JsonAccess::place(map);
    m_document = place.document;
    int count = 0;
    bool tooMany = false;
    JsonAccess::forEachMember(place, [&](std::string_view key, size_t value) {
        if (count == kCapacity || value > UINT32_MAX) {
            tooMany = true;
            return false;
        }
        m_slots[count++] = Slot { TextWords::of(key), key.data(), std::uint32_t(key.size()),
            std::uint32_t(value) };
        return true;
    });
    if (tooMany) {
        m_count = -1;
        return;
    }
    if (count <= kLinear) {
        m_count = count;
        return;
    }
    // The table keeps the first member of each name, as the map's own lookup gives.
    std::memset(m_table, 0, sizeof(m_table));
    for (int i = 0; i < count; ++i) {
        const Slot &member = m_slots[i];
        size_t at = size_t(member.words.hash(member.length)) & (kTable - 1);
        bool seen = false;
        while (m_table[at] != 0) {
            const Slot &slot = m_slots[m_table[at] - 1];
            if (slot.length == member.length
                && sameText(slot.words, slot.key, member.words, member.key, member.length)) {
                seen = true;
                break;
            }
            at = (at + 1) & (kTable - 1);
        }
        if (!seen) {
            m_table[at] = std::uint8_t(i + 1);
        }
    }
    m_count = count;
}

inline bool FieldIndex::matches(const Slot &slot, const FieldKey &key) const
{
    return slot.length == key.size()
        && sameText(slot.words, slot.key, key.words(), key.text().data(), key.size());
}

inline JsonValue FieldIndex::valueOf(const Slot &slot) const
{
    return JsonAccess::makeAt(static_cast<const simdjson::dom::document *>(m_document), slot.value);
}

namespace {

// Kept out of line so that the usual lookups need no registers saved for the call.
[[gnu::noinline]] JsonValue memberOf(const JsonValue &map, std::string_view key)
{
    return map[key];
}

} // namespace

JsonValue FieldIndex::find(const FieldKey &key) const
{
    if (m_count < 0) {
        return memberOf(m_map, key.text());
    }
    if (m_count <= kLinear) {
        for (int i = 0; i < m_count; ++i) {
            if (matches(m_slots[i], key)) {
                return valueOf(m_slots[i]);
            }
        }
        return {};
    }
    for (size_t at = size_t(key.hash()) & (kTable - 1); m_table[at] != 0;
         at = (at + 1) & (kTable - 1)) {
        const Slot &slot = m_slots[m_table[at] - 1];
        if (matches(slot, key)) {
            return valueOf(slot);
        }
    }
    return {};
}
