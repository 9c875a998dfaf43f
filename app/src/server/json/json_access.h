#pragma once

// Internal to the JSON layer: the bridge between the opaque views of json_value.h and the parser.
// Only .cpp files of server/json include this (it pulls in the parser's very large header).

#include "server/json/field_index.h"
#include "server/json/json_value.h"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

struct JsonAccess
{
    using Element = simdjson::dom::element;
    using ArrayIt = simdjson::dom::array::iterator;
    using ObjectIt = simdjson::dom::object::iterator;

    template<class To, class From> static To load(const From &storage)
    {
        static_assert(sizeof(To) == sizeof(storage) && std::is_trivially_copyable_v<To>);
        To out;
        std::memcpy(static_cast<void *>(&out), storage, sizeof(To));
        return out;
    }

    template<class From, class To> static void store(const From &value, To &storage)
    {
        static_assert(sizeof(From) == sizeof(storage) && std::is_trivially_copyable_v<From>);
        std::memcpy(storage, static_cast<const void *>(&value), sizeof(From));
    }

    static Element element(const JsonValue &v) { return load<Element>(v.m_element); }

    // A parsed element is a document and a place on the document's tape: a list of 64-bit words
    // whose top byte names what the word holds. Reading the tape directly keeps the walk over a
    // record's members (done for every record of a page) free of the library's general checks.
    struct Place
    {
        const simdjson::dom::document *document;
        size_t index;
    };
    static_assert(sizeof(Place) == sizeof(Element));

    static Place place(const JsonValue &v) { return load<Place>(v.m_element); }
    static std::uint64_t word(const Place &p) { return p.document->tape[p.index]; }
    static char typeOf(std::uint64_t word) { return char(word >> 56); }

    [[gnu::always_inline]] static JsonKind kindOfType(char type)
    {
        static constexpr std::array<JsonKind, 256> kKinds = [] {
            std::array<JsonKind, 256> out {};
            out.fill(JsonKind::null);
            out[std::uint8_t('[')] = JsonKind::array;
            out[std::uint8_t('{')] = JsonKind::object;
            out[std::uint8_t('l')] = JsonKind::integer;
            out[std::uint8_t('u')] = JsonKind::unsignedInteger;
            out[std::uint8_t('d')] = JsonKind::decimal;
            out[std::uint8_t('"')] = JsonKind::text;
            out[std::uint8_t('t')] = JsonKind::boolean;
            out[std::uint8_t('f')] = JsonKind::boolean;
            return out;
        }();
        return kKinds[std::uint8_t(type)];
    }
    static JsonKind kindOf(const Element &e)
    {
        Place p;
        std::memcpy(static_cast<void *>(&p), static_cast<const void *>(&e), sizeof(p));
        return kindOfType(typeOf(word(p)));
    }

    static JsonValue make(const Element &e)
    {
        JsonValue v;
        store(e, v.m_element);
        v.m_kind = kindOf(e);
        return v;
    }
    [[gnu::always_inline]] static JsonValue makeAt(
        const simdjson::dom::document *document, size_t index)
    {
        JsonValue v;
        const Place p { document, index };
        store(p, v.m_element);
        v.m_kind = kindOfType(typeOf(document->tape[index]));
        return v;
    }

    // The text a string word points at (its length, then its bytes, in the document's strings).
    [[gnu::always_inline]] static std::string_view textAt(
        const simdjson::dom::document *document, std::uint64_t word)
    {
        const std::uint8_t *at
            = document->string_buf.get() + (word & simdjson::internal::JSON_VALUE_MASK);
        std::uint32_t length = 0;
        std::memcpy(&length, at, sizeof(length));
        return std::string_view(reinterpret_cast<const char *>(at + sizeof(length)), length);
    }

    // The place just past the element at `index` (past a whole map or list).
    [[gnu::always_inline]] static size_t after(const std::uint64_t *tape, size_t index)
    {
        const std::uint64_t w = tape[index];
        switch (typeOf(w)) {
        case '{':
        case '[':
            return size_t(std::uint32_t(w));
        case 'l':
        case 'u':
        case 'd':
            return index + 2;
        default:
            return index + 1;
        }
    }

    // The first "type" and "id" members of the map at `p`: their values' places, 0 when absent.
    [[gnu::always_inline]] static void typeAndId(const Place &p, size_t &type, size_t &id)
    {
        static constexpr FieldKey kType = "type";
        static constexpr FieldKey kId = "id";
        type = 0;
        id = 0;
        forEachMember(p, [&](std::string_view name, size_t value) {
            if (type == 0 && isKey(name, kType)) {
                type = value;
            } else if (id == 0 && isKey(name, kId)) {
                id = value;
            }
            return type == 0 || id == 0;
        });
    }

    [[gnu::always_inline]] static bool isKey(std::string_view name, const FieldKey &key)
    {
        return name.size() == key.size() && TextWords::of(name) == key.words()
            && (name.size() <= 16
                || TextWords::sameMiddle(name.data(), key.text().data(), name.size()));
    }

    // Calls `visit(key, valueIndex)` for each member of the map at `p`, in order, until it returns
    // false. `p` must be a map.
    template<class Visit>
    [[gnu::always_inline]] static void forEachMember(const Place &p, Visit &&visit)
    {
        const std::uint64_t *tape = p.document->tape.get();
        const size_t end = size_t(std::uint32_t(tape[p.index])) - 1; // the closing word
        for (size_t at = p.index + 1; at < end;) {
            const std::string_view key = textAt(p.document, tape[at]);
            if (!visit(key, at + 1)) {
                return;
            }
            at = after(tape, at + 1);
        }
    }

    // Calls `visit(valueIndex)` for each element of the list at `p`, in order. `p` must be a list.
    template<class Visit>
    [[gnu::always_inline]] static void forEachElement(const Place &p, Visit &&visit)
    {
        const std::uint64_t *tape = p.document->tape.get();
        const size_t end = size_t(std::uint32_t(tape[p.index])) - 1; // the closing word
        for (size_t at = p.index + 1; at < end; at = after(tape, at)) {
            visit(at);
        }
    }

    // The first member of the map at `p` named `key`, or missing: a walk comparing lengths, then
    // words. Cheaper than an index for the few lookups of a small map (a record's relationships,
    // a reference's type and id).
    static JsonValue findMember(const Place &p, const FieldKey &key)
    {
        size_t found = 0;
        forEachMember(p, [&](std::string_view name, size_t value) {
            if (!isKey(name, key)) {
                return true;
            }
            found = value;
            return false;
        });
        return found == 0 ? JsonValue() : makeAt(p.document, found);
    }

    static ArrayIt arrayIt(const JsonArrayIterator &i) { return load<ArrayIt>(i.m_iterator); }
    static JsonArrayIterator makeArrayIt(const ArrayIt &it)
    {
        JsonArrayIterator out;
        store(it, out.m_iterator);
        return out;
    }
    static JsonArray makeArray(const simdjson::dom::array &a)
    {
        JsonArray out;
        out.m_begin = makeArrayIt(a.begin());
        out.m_end = makeArrayIt(a.end());
        return out;
    }

    static ObjectIt objectIt(const JsonMemberIterator &i) { return load<ObjectIt>(i.m_iterator); }
    static JsonMemberIterator makeObjectIt(const ObjectIt &it)
    {
        JsonMemberIterator out;
        store(it, out.m_iterator);
        return out;
    }
    static JsonMembers makeMembers(const simdjson::dom::object &o)
    {
        JsonMembers out;
        out.m_begin = makeObjectIt(o.begin());
        out.m_end = makeObjectIt(o.end());
        return out;
    }
};
