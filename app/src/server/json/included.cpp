#include "server/json/included.h"

#include "server/json/json_errors.h"

#include <functional>

size_t Included::KeyHash::operator()(const Key &k) const noexcept
{
    const size_t a = std::hash<std::string_view> {}(k.type);
    const size_t b = std::hash<std::string_view> {}(k.id);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::optional<Resource> Included::find(std::string_view type, std::string_view id) const
{
    const auto it = m_index.find(Key { type, id });
    if (it == m_index.end()) {
        return std::nullopt;
    }
    const JsonValue value = m_entries[it->second].resource;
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
    const qsizetype count = included.size();
    index.m_entries.reserve(size_t(count));
    index.m_index.reserve(size_t(count));
    qsizetype position = 0;
    for (const JsonValue element : included.elements()) {
        const JsonValue type = element["type"];
        const JsonValue id = element["id"];
        if (!type.isText() || !id.isText()) {
            throw JsonTypeError(
                QStringLiteral("Included resource %1: \"type\" and \"id\" must be text, got %2 and %3")
                    .arg(position)
                    .arg(QLatin1String(jsonKindName(type.kind())),
                         QLatin1String(jsonKindName(id.kind()))));
        }
        const Included::Key key { type.textView(), id.textView() };
        const auto [it, inserted] = index.m_index.try_emplace(key, index.m_entries.size());
        if (inserted) {
            index.m_entries.push_back({ key.type, key.id, element });
        } else {
            index.m_entries[it->second].resource = element;
        }
        ++position;
    }
    return index;
}
