/*
 * Reads one preset amount from a bare attributes map, without a surrounding resource.
 */
#include "server/dto/note_value.h"

#include "server/json/record_reader.h"

NoteValue NoteValue::fromAttributes(JsonValue attributes)
{
    const RecordReader in = RecordReader::forMap(attributes, "note_value");
    NoteValue n;
    n.value = in.integer("value");
    return n;
}
