#include "server/json/parsed_json.h"

#include "server/json/json_access.h"
#include "server/json/json_errors.h"

#include <mutex>
#include <vector>

struct ParsedJson::Document
{
    simdjson::dom::document document;
};

namespace {

// The parser's scratch buffers are reused between documents of one thread; the document itself
// (its tape and strings) belongs to each ParsedJson, so earlier results stay valid.
simdjson::dom::parser &threadParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

// Documents whose reading is over keep their buffers for the next parse: a fresh document of an
// 11 MB page costs more in first-touch page faults than the parse itself. Two are kept (a page read
// while the previous one is still held), and none sized for more than a big page, so an odd huge
// answer does not stay in memory.
class DocumentPool
{
public:
    static constexpr size_t kKept = 2;
    static constexpr size_t kLargestKept = size_t(32) << 20;

    simdjson::dom::document take(size_t length);
    void give(simdjson::dom::document document);

private:
    std::mutex m_mutex;
    std::vector<simdjson::dom::document> m_free;
};

DocumentPool &documentPool()
{
    // Never destroyed: a document may be handed back while statics are torn down.
    static auto *pool = new DocumentPool;
    return *pool;
}

} // namespace

ParsedJson ParsedJson::parse(QByteArrayView bytes)
{
    return parse(bytes.data(), size_t(bytes.size()), true);
}

ParsedJson ParsedJson::parseArray(const QByteArray &bytes)
{
    // The parser reads a little past the end (never using what it finds there); an array that owns
    // that much spare room past its terminator is read in place. Only the room is asked for, so
    // the array is not changed (nor detached).
    const qsizetype room = const_cast<QByteArray &>(bytes).data_ptr().freeSpaceAtEnd();
    static_assert(kRoomPastEnd >= qsizetype(simdjson::SIMDJSON_PADDING) + 1);
    const bool copy = room < qsizetype(simdjson::SIMDJSON_PADDING) + 1;
    return parse(bytes.constData(), size_t(bytes.size()), copy);
}

ParsedJson ParsedJson::parse(const char *data, size_t length, bool copy)
{
    if (length > size_t(kMaxBytes)) {
        throw JsonFormatError(QStringLiteral("Malformed JSON: a document of %1 bytes is longer "
                                             "than the %2 accepted")
                                  .arg(qsizetype(length))
                                  .arg(kMaxBytes));
    }
    auto document = std::make_unique<Document>();
    document->document = documentPool().take(length);
    simdjson::dom::element root;
    const auto error
        = threadParser().parse_into_document(document->document, data, length, copy).get(root);
    if (error) {
        documentPool().give(std::move(document->document));
        throw JsonFormatError(QStringLiteral("Malformed JSON: %1")
                                  .arg(QLatin1String(simdjson::error_message(error))));
    }
    return ParsedJson(std::move(document), JsonAccess::make(root), length);
}

ParsedJson::ParsedJson(std::unique_ptr<Document> document, JsonValue root, size_t bytes)
    : m_document(std::move(document))
    , m_root(root)
    , m_bytes(bytes)
{ }

ParsedJson::ParsedJson(ParsedJson &&) noexcept = default;

ParsedJson &ParsedJson::operator=(ParsedJson &&other) noexcept
{
    if (this != &other) {
        if (m_document) {
            documentPool().give(std::move(m_document->document));
        }
        m_document = std::move(other.m_document);
        m_root = other.m_root;
        m_bytes = other.m_bytes;
    }
    return *this;
}

ParsedJson::~ParsedJson()
{
    if (m_document) {
        documentPool().give(std::move(m_document->document));
    }
}

namespace {

simdjson::dom::document DocumentPool::take(size_t length)
{
    const std::lock_guard lock(m_mutex);
    // The smallest kept document that holds the bytes without growing, else the largest one
    // (it grows once), else a new one.
    auto best = m_free.end();
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        const size_t capacity = it->capacity();
        if (best == m_free.end()) {
            best = it;
            continue;
        }
        const size_t bestCapacity = best->capacity();
        const bool fits = capacity >= length;
        const bool bestFits = bestCapacity >= length;
        if ((fits && (!bestFits || capacity < bestCapacity))
            || (!fits && !bestFits && capacity > bestCapacity)) {
            best = it;
        }
    }
    if (best == m_free.end()) {
        return {};
    }
    auto out = std::move(*best);
    m_free.erase(best);
    return out;
}

void DocumentPool::give(simdjson::dom::document document)
{
    if (document.capacity() > kLargestKept) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    if (m_free.size() < kKept) {
        m_free.push_back(std::move(document));
    }
}

} // namespace
