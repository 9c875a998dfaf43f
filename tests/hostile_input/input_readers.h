#pragma once

// Each reader of outside input driven as the terminal drives it, for the fuzz targets and for the
// tests that replay what they found. A reader answers bad input with its own failure; these give
// that failure's text, and let anything else (a crash, another exception) escape.

#include <QByteArrayView>

#include <optional>
#include <string>
#include <string_view>

namespace input_readers {

enum class Reader {
    orderPage, // an orders answer: a page with its links, or one order
    menuCategory, // a categories answer: a list, or one category
    terminal, // the terminal answer with its printers and store
    pushFrame, // a pushed frame as text, read by the order feed
    printLedger, // the stored print ledger, listed and then added to
    ippAnswer, // first byte: the size of the pieces; then the printer's HTTP answer to a job
    modelAnswer, // a receipt printer's answer to the model query
};

// The reader of a fuzz target's name ("order_page", ...).
std::optional<Reader> readerNamed(std::string_view name);

// "read" when the reader took the input, else the text of the failure it answered with.
std::string readAs(Reader reader, QByteArrayView bytes);

} // namespace input_readers
