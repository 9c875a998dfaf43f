#include "server/json/field_index.h"

#include "server/json/json_access.h"

#include <cstring>

namespace {

// A parsed element is a document pointer and a place on the document's tape.
struct TapeRef
{
    const void *document;
    size_t index;
};
static_assert(sizeof(TapeRef) == sizeof(simdjson::dom::element));

TapeRef tapeRef(const simdjson::dom::element &element)
{
    TapeRef out;
    std::memcpy(static_cast<void *>(&out), static_cast<const void *>(&element), sizeof(out));
    return out;
}

simdjson::dom::element elementAt(const void *document, size_t index)
{
    const TapeRef ref { document, index };
    simdjson::dom::element out;
    std::memcpy(static_cast<void *>(&out), static_cast<const void *>(&ref), sizeof(out));
    return out;
}

// Keys are short: compared in place (two overlapping words up to 16 bytes) rather than through a
// library call that costs more than the comparison.
inline bool sameText(const char *a, const char *b, size_t n)
{
    if (n >= 8 && n <= 16) {
        std::uint64_t a0 = 0;
        std::uint64_t a1 = 0;
        std::uint64_t b0 = 0;
        std::uint64_t b1 = 0;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return a0 == b0 && a1 == b1;
    }
    if (n < 8) {
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

} // namespace

FieldIndex::FieldIndex(JsonValue map)
    : m_map(map)
{
    if (!map.isObject()) {
        m_count = 0;
        std::memset(m_table, 0, sizeof(m_table));
        return;
    }
    const simdjson::dom::object object = JsonAccess::element(map).get_object().value_unsafe();
    if (object.size() > size_t(kCapacity)) {
        return;
    }
    std::memset(m_table, 0, sizeof(m_table));
    int count = 0;
    for (const simdjson::dom::key_value_pair member : object) {
        const TapeRef ref = tapeRef(member.value);
        if (ref.index > UINT32_MAX) {
            m_count = -1;
            return;
        }
        m_document = ref.document;
        const std::string_view key = member.key;
        // The first member with a key wins, as the map's own lookup gives.
        size_t at = size_t(hashText(key)) & (kTable - 1);
        bool seen = false;
        while (m_table[at] != 0) {
            const Slot &slot = m_slots[m_table[at] - 1];
            if (slot.length == key.size() && sameText(slot.key, key.data(), key.size())) {
                seen = true;
                break;
            }
            at = (at + 1) & (kTable - 1);
        }
        if (seen) {
            continue;
        }
        m_slots[count] = Slot { key.data(), std::uint32_t(key.size()), std::uint32_t(ref.index) };
        m_table[at] = std::uint8_t(count + 1);
        ++count;
    }
    m_count = count;
}

JsonValue FieldIndex::find(std::string_view key) const
{
    if (m_count < 0) {
        return m_map[key];
    }
    for (size_t at = size_t(hashText(key)) & (kTable - 1); m_table[at] != 0;
         at = (at + 1) & (kTable - 1)) {
        const Slot &slot = m_slots[m_table[at] - 1];
        if (slot.length == key.size() && sameText(slot.key, key.data(), key.size())) {
            return JsonAccess::make(elementAt(m_document, slot.value));
        }
    }
    return {};
}

void FieldIndex::findEach(JsonValue map, const std::string_view *keys, JsonValue *out, int count)
{
    for (int i = 0; i < count; ++i) {
        out[i] = JsonValue();
    }
    if (!map.isObject()) {
        return;
    }
    int left = count;
    const simdjson::dom::object object = JsonAccess::element(map).get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair member : object) {
        const std::string_view key = member.key;
        for (int i = 0; i < count; ++i) {
            if (out[i].isMissing() && key.size() == keys[i].size()
                && sameText(key.data(), keys[i].data(), key.size())) {
                out[i] = JsonAccess::make(member.value);
                if (--left == 0) {
                    return;
                }
                break;
            }
        }
    }
}
