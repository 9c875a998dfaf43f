/*
 * Converts the card reader choice from and to JSON: a missing mode reads as "on_device", while a
 * missing reader id or label stays none and is written back as null.
 */
#include "config/card_reader_selection.h"

#include "server/json/record_reader.h"

CardReaderSelection CardReaderSelection::fromJson(JsonValue map)
{
    const RecordReader in = RecordReader::forMap(map, "cardReaderSelection");
    CardReaderSelection s;
    s.mode = in.optionalText("mode").value_or(QStringLiteral("on_device"));
    s.readerId = in.optionalText("readerId");
    s.readerLabel = in.optionalText("readerLabel");
    return s;
}

Json CardReaderSelection::toJson() const
{
    Json out = Json::object();
    out["mode"] = jsonText(mode);
    out["readerId"] = jsonText(readerId);
    out["readerLabel"] = jsonText(readerLabel);
    return out;
}
