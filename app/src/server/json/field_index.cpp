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
            if (slot.length == key.size() && std::memcmp(slot.key, key.data(), key.size()) == 0) {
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
        if (slot.length == key.size() && std::memcmp(slot.key, key.data(), key.size()) == 0) {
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
        for (int i = 0; i < count; ++i) {
            if (out[i].isMissing() && member.key == keys[i]) {
                out[i] = JsonAccess::make(member.value);
                if (--left == 0) {
                    return;
                }
                break;
            }
        }
    }
}
