#pragma once

#include <QtGlobal>

class JsonValue;

// A preset amount the payment dialogs offer (from "attributes"."value" of the preset-amount
// answer, an integer).
struct NoteValue
{
    qint64 value = 0;

    // From the "attributes" map of one element of the preset-amount list; "value" is required.
    static NoteValue fromAttributes(JsonValue attributes);
};
