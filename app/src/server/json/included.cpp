#include "server/json/included.h"

#include "server/json/json_errors.h"

#include <functional>

size_t Included::hash(std::string_view type, std::string_view id) noexcept
{
    const size_t a = std::hash<std::string_view> {}(type);
    const size_t b = std::hash<std::string_view> {}(id);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

size_t Included::slotOf(std::string_view type, std::string_view id, size_t h) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
        const quint32 held = m_slots[slot];
        if (held == 0) {
            return slot;
        }
        const size_t at = held - 1;
        if (m_hashes[at] == h && m_entries[at].id == id && m_entries[at].type == type) {
            return slot;
        }
    }
}

std::optional<Resource> Included::find(std::string_view type, std::string_view id) const
{
    if (m_slots.empty()) {
        return std::nullopt;
    }
    const quint32 held = m_slots[slotOf(type, id, hash(type, id))];
    if (held == 0) {
        return std::nullopt;
    }
    const JsonValue value = m_entries[held - 1].resource;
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

bool Included::isOnPath(std::string_view type, std::string_view id) const
{
    const Key key { type, id };
    for (const Key &k : m_path) {
        if (k == key) {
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
    const size_t budget = kBaseRelatedReads + kRelatedReadsPerResource * m_entries.size();
    if (++m_relatedReads > budget) {
        throw JsonTypeError(
            QStringLiteral("Related resources are read more than %1 times in one document")
                .arg(budget));
    }
}

Included::PathScope::PathScope(const Included &included, std::string_view type, std::string_view id)
{
    const Key key { type, id };
    if (!included.m_path.empty() && included.m_path.back() == key) {
        return;
    }
    included.m_path.push_back(key);
    m_included = &included;
}

Included::PathScope::~PathScope()
{
    if (m_included) {
        m_included->m_path.pop_back();
    }
}

Included getIncludedByIdType(JsonValue included)
{
    Included index;
    if (included.isAbsent()) {
        return index;
    }
    if (!included.isArray()) {
        throw JsonTypeError(QStringLiteral("\"included\" must be a list, got %1")
                                .arg(QLatin1String(jsonKindName(included.kind()))));
    }
    const size_t count = size_t(included.size());
    index.m_entries.reserve(count);
    index.m_hashes.reserve(count);
    // At most half full: the table is sized once for every element the list holds.
    size_t capacity = 16;
    while (capacity < count * 2) {
        capacity *= 2;
    }
    index.m_slots.assign(capacity, 0);
    qsizetype position = 0;
    for (const JsonValue element : included.elements()) {
        const JsonValue type = element["type"];
        const JsonValue id = element["id"];
        if (!type.isText() || !id.isText()) {
            throw JsonTypeError(QStringLiteral(
                "Included resource %1: \"type\" and \"id\" must be text, got %2 and %3")
                                    .arg(position)
                                    .arg(QLatin1String(jsonKindName(type.kind())),
                                        QLatin1String(jsonKindName(id.kind()))));
        }
        const std::string_view typeText = type.textView();
        const std::string_view idText = id.textView();
        const size_t h = Included::hash(typeText, idText);
        const size_t slot = index.slotOf(typeText, idText, h);
        if (index.m_slots[slot] == 0) {
            index.m_entries.push_back({ typeText, idText, element });
            index.m_hashes.push_back(h);
            index.m_slots[slot] = quint32(index.m_entries.size());
        } else {
            index.m_entries[index.m_slots[slot] - 1].resource = element;
        }
        ++position;
    }
    return index;
}
