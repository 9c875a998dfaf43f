#pragma once

#include "cache/menu_cache_records.h"

#include <QByteArray>
#include <QByteArrayView>

#include <stdexcept>

// Stored bytes that cannot be read back as the record asked for: too short, another record type,
// a required field missing or of another kind.
class MenuRecordError : public std::runtime_error
{
public:
    explicit MenuRecordError(const QString &message);
};

// The stored layout of the menu records:
//
//   type id (1 byte), field count (1 byte), then per field: field index (1 byte), value
//
// A value starts with a kind byte: 0 none; 1 text (u32 length, UTF-8); 2 boolean (1 byte);
// 3 integer (i64); 4 list of texts (u32 count, then each as a text without kind byte);
// 5 date-time (i64 milliseconds since the epoch); 6 enumeration (type id byte, code byte).
// Numbers are little-endian. Every field is written, none included. On reading, an index the
// type does not know is skipped, an optional field that is absent reads as none, and a required
// one that is absent or of another kind fails.
namespace menu_record_codec {

QByteArray encode(const CachedCategory &record);
QByteArray encode(const CachedProduct &record);
QByteArray encode(const CachedProductAttribute &record);
QByteArray encode(const CachedTag &record);
QByteArray encode(const CachedProductOption &record);
QByteArray encode(const CachedProductOptionValue &record);
QByteArray encode(const NavigationStep &record);
QByteArray encode(const SearchIndexEntry &record);

// Each throws MenuRecordError.
template<class Record> Record decode(QByteArrayView bytes);
template<> CachedCategory decode<CachedCategory>(QByteArrayView bytes);
template<> CachedProduct decode<CachedProduct>(QByteArrayView bytes);
template<> CachedProductAttribute decode<CachedProductAttribute>(QByteArrayView bytes);
template<> CachedTag decode<CachedTag>(QByteArrayView bytes);
template<> CachedProductOption decode<CachedProductOption>(QByteArrayView bytes);
template<> CachedProductOptionValue decode<CachedProductOptionValue>(QByteArrayView bytes);
template<> NavigationStep decode<NavigationStep>(QByteArrayView bytes);
template<> SearchIndexEntry decode<SearchIndexEntry>(QByteArrayView bytes);

// The number of fields each record type writes.
int fieldCount(MenuRecordType type);

} // namespace menu_record_codec
