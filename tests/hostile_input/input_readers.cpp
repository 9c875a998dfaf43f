/*
 * Feeds raw bytes to one of the program's input readers and reports the outcome as text. A caller
 * may turn a name into a Reader with readerNamed and then passes it to readAs, which runs the
 * matching function. Expected failures come back as their message and a completed read as "read",
 * while other exceptions reach the caller. The readers keep no state between calls; the ledger
 * reader builds a new in-memory store each time.
 */
#include "input_readers.h"

#include "ledger_texts.h"

#include "config/config_errors.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_delivery_exceptions.h"
#include "peripheral/printing/ipp_answer_reader.h"
#include "peripheral/printing/ipp_print_job.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_link.h"
#include "server/dto/category.h"
#include "server/dto/order.h"
#include "server/dto/terminal_details.h"
#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"
#include "server/order_feed.h"
#include "server/service_reading.h"

#include <QHash>

#include <array>
#include <stdexcept>

namespace input_readers {
namespace {

const QString kLedgerScope = QStringLiteral("T1");

void readOrderPage(QByteArrayView bytes)
{
    const ServerDocument document = ServerDocument::parse(bytes);
    if (!document.isList()) {
        const Order order = Order::fromJson(document.resource(), document.included());
        (void)order.contactName();
        return;
    }
    const JsonValue links = document.links();
    // A list goes through readLoggedList, which can leave out a bad order and go on, while a
    // single order's failure above goes straight to readAs.
    const QList<Order> orders = service_reading::readLoggedList(document, QStringLiteral("order"),
        [&links](const Resource &resource, const Included &included) {
            return Order::fromJson(resource, included, links);
        });
    for (const Order &order : orders) {
        (void)order.contactName();
        (void)order.contactPhone();
    }
}

void readMenuCategory(QByteArrayView bytes)
{
    const ServerDocument document = ServerDocument::parse(bytes);
    if (!document.isList()) {
        (void)Category::fromJson(document.resource());
        return;
    }
    (void)service_reading::readLoggedList(document, QStringLiteral("category"),
        [](const Resource &resource, const Included &) { return Category::fromJson(resource); });
}

void readTerminal(QByteArrayView bytes)
{
    const ServerDocument document = ServerDocument::parse(bytes);
    (void)TerminalDetails::fromJson(document.resource(), document.included());
}

void readPushFrame(QByteArrayView bytes)
{
    // Frames arrive as text: bytes that are not UTF-8 reach the reader as replacement characters.
    const QByteArray text = QString::fromUtf8(bytes).toUtf8();
    const ParsedJson frame = ParsedJson::parse(text);
    // The root is checked to be an object before it is asked whether it is an order frame. Frames
    // of other kinds are accepted and ignored.
    if (frame.root().isObject() && OrderFeed::isOrderFrame(frame.root())) {
        (void)OrderFeed::orderOf(frame.root());
    }
}

// Lists the damaged ledger, then prepares a new delivery on top of it and lists again, so the
// write path also has to cope with whatever the first read left. The text is stored before the
// store is created, under the same scope that the request uses.
void readPrintLedger(QByteArrayView bytes)
{
    auto persistence = std::make_shared<testing_support::LedgerTexts>();
    persistence->texts.insert(
        PrintDeliveryStore::storageKey(kLedgerScope), QString::fromUtf8(bytes));
    PrintDeliveryStore store(persistence);
    (void)store.listNow(kLedgerScope);
    PrintDeliveryRequest request;
    request.destination = QStringLiteral("customer");
    request.document = QStringLiteral("Customer");
    request.job = QStringLiteral("job-1");
    request.payload = QStringLiteral("cmVjZWlwdA==");
    request.scope = kLedgerScope;
    (void)store.prepareNow(request);
    (void)store.listNow(kLedgerScope);
}

// The first input byte sets the size of the pieces and the rest is the answer, so the input also
// decides where the answer is split. A byte of 0 gives pieces of 1 and 255 gives pieces of 256.
// Empty input has no such byte and is accepted as it is.
void readIppAnswer(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    const qsizetype piece = qsizetype(quint8(bytes[0])) + 1;
    const QByteArrayView answer = bytes.sliced(1);
    IppAnswerReader reader(PrinterTransportOptions().ippMaxAnswerBytes);
    for (qsizetype at = 0; at < answer.size() && !reader.complete(); at += piece) {
        // The last piece may be shorter: 10 bytes in pieces of 4 are fed as 4, 4 and 2. Without
        // qMin the slice would run past the end.
        reader.feed(answer.sliced(at, qMin(piece, answer.size() - at)).toByteArray());
        // As the exchange does: a failure status's body is read to its end but not kept.
        if (reader.hasHead() && reader.status() != 200) {
            reader.discardBody();
        }
    }
    // Tells the reader that no more bytes will come, since the input may end in the middle of an
    // answer.
    reader.closed();
    if (reader.status() == 200) {
        validateIppPrintResponse(reader.body());
    }
}

// A reply that names no model is an ordinary outcome. A parsed model must map to one of the two
// known widths; otherwise the logic_error, which readAs does not catch, reaches the caller as a
// broken rule and not as refused input.
void readModelAnswer(QByteArrayView bytes)
{
    const std::optional<QString> model
        = escpos::PrinterColumns::parseModelReply(bytes.toByteArray());
    if (!model) {
        return;
    }
    const int columns = escpos::PrinterColumns::columnsForModel(*model);
    if (columns != escpos::PrinterColumns::kNarrow && columns != escpos::PrinterColumns::kWide) {
        throw std::logic_error("a model gave neither 42 nor 48 columns");
    }
}

struct Named
{
    std::string_view name;
    Reader reader;
};

// The size must match the rows. Too many rows do not compile, but with too few the remaining
// entries would have an empty name, which readerNamed would then match for an empty argument.
constexpr std::array<Named, 7> kNames { {
    { "order_page", Reader::orderPage },
    { "menu_category", Reader::menuCategory },
    { "terminal", Reader::terminal },
    { "push_frame", Reader::pushFrame },
    { "print_ledger", Reader::printLedger },
    { "ipp_answer", Reader::ippAnswer },
    { "model_answer", Reader::modelAnswer },
} };

} // namespace

// Names match exactly, including case; an unknown one gives nullopt and not a default reader.
std::optional<Reader> readerNamed(std::string_view name)
{
    for (const Named &named : kNames) {
        if (named.name == name) {
            return named.reader;
        }
    }
    return std::nullopt;
}

std::string readAs(Reader reader, QByteArrayView bytes)
{
    try {
        // There is no default case, so a Reader value without its own case would run nothing and
        // still return "read". A new reader needs a case here as well as a row in kNames.
        switch (reader) {
        case Reader::orderPage:
            readOrderPage(bytes);
            break;
        case Reader::menuCategory:
            readMenuCategory(bytes);
            break;
        case Reader::terminal:
            readTerminal(bytes);
            break;
        case Reader::pushFrame:
            readPushFrame(bytes);
            break;
        case Reader::printLedger:
            readPrintLedger(bytes);
            break;
        case Reader::ippAnswer:
            readIppAnswer(bytes);
            break;
        case Reader::modelAnswer:
            readModelAnswer(bytes);
            break;
        }
    } catch (const JsonReadError &failure) {
        return failure.what();
    } catch (const PrintDeliveryFormatError &failure) {
        return failure.what();
    } catch (const PrintDeliveryHistoryFullException &failure) {
        return failure.what();
    } catch (const StateError &failure) {
        return failure.what();
    } catch (const PrinterFailure &failure) {
        return failure.what();
    }
    return "read";
}

} // namespace input_readers
