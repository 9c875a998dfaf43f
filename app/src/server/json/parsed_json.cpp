#include "server/json/parsed_json.h"

#include "server/json/json_access.h"
#include "server/json/json_errors.h"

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

} // namespace

ParsedJson ParsedJson::parse(QByteArrayView bytes)
{
    if (bytes.size() > kMaxBytes) {
        throw JsonFormatError(QStringLiteral("Malformed JSON: a document of %1 bytes is longer "
                                             "than the %2 accepted")
                                  .arg(bytes.size())
                                  .arg(kMaxBytes));
    }
    auto document = std::make_unique<Document>();
    simdjson::dom::element root;
    const auto error
        = threadParser()
              .parse_into_document(document->document, bytes.data(), size_t(bytes.size()), true)
              .get(root);
    if (error) {
        throw JsonFormatError(QStringLiteral("Malformed JSON: %1")
                                  .arg(QLatin1String(simdjson::error_message(error))));
    }
    return ParsedJson(std::move(document), JsonAccess::make(root));
}

ParsedJson::ParsedJson(std::unique_ptr<Document> document, JsonValue root)
    : m_document(std::move(document))
    , m_root(root)
{ }

ParsedJson::ParsedJson(ParsedJson &&) noexcept = default;
ParsedJson &ParsedJson::operator=(ParsedJson &&) noexcept = default;
ParsedJson::~ParsedJson() = default;
