#pragma once

// Internal to the JSON layer: the bridge between the opaque views of json_value.h and the parser.
// Only .cpp files of server/json include this (it pulls in the parser's very large header).

#include "server/json/json_value.h"

#include <simdjson.h>

#include <cstring>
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
    static JsonKind kindOf(const Element &e);

    static JsonValue make(const Element &e)
    {
        JsonValue v;
        store(e, v.m_element);
        v.m_kind = kindOf(e);
        return v;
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
