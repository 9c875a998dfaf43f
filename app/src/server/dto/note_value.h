#pragma once

#include <QtGlobal>

// A preset amount the payment dialogs offer (from "attributes"."value" of the preset-amount
// answer, an integer).
struct NoteValue
{
    qint64 value = 0;
};
