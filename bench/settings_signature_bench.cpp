// The canonical form and the signature of a large terminal settings snapshot: every sync cycle
// that finds a request compares signatures, and the receipt keeps one.
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"
#include "services/terminal_settings_application.h"
#include "services/terminal_settings_sync.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A record whose keys arrive out of order, with a nested object and a list, padded to about
// 2.5 KB so that 81 of them make a snapshot of about 200 KB.
Json paddedRecord(const std::string &type, int index)
{
    Json attributes = Json::object();
    attributes["zone"] = "front";
    attributes["name"] = type + " " + std::to_string(index);
    attributes["position"] = index;
    attributes["ratio"] = 12.5;
    attributes["enabled"] = index % 2 == 0;
    attributes["notes"] = std::string(2250, static_cast<char>('a' + index % 26));
    Json options = Json::object();
    options["width"] = 80;
    options["copies"] = 1;
    options["beep"] = true;
    attributes["options"] = options;
    attributes["tags"] = Json::array({ "kitchen", "bar", index });
    Json record = Json::object();
    record["type"] = type;
    record["id"] = type + "-" + std::to_string(index);
    record["attributes"] = attributes;
    record["relationships"] = Json::object();
    return record;
}

Json largeSnapshot()
{
    Json included = Json::array();
    Json printerLinks = Json::array();
    Json methodLinks = Json::array();
    for (int i = 0; i < 50; ++i) {
        Json printer = paddedRecord("kitchen_printer", i);
        printerLinks.push_back({ { "id", printer["id"] }, { "type", "kitchen_printer" } });
        included.push_back(std::move(printer));
    }
    for (int i = 0; i < 30; ++i) {
        Json method = paddedRecord("payment_method", i);
        methodLinks.push_back({ { "id", method["id"] }, { "type", "payment_method" } });
        included.push_back(std::move(method));
    }
    Json data = paddedRecord("terminal", 31);
    data["attributes"]["api_key"] = "paired-key-91c2e7";
    data["relationships"]["kitchen_printers"] = { { "data", printerLinks } };
    data["relationships"]["payment_methods"] = { { "data", methodLinks } };
    Json snapshot = Json::object();
    snapshot["data"] = data;
    snapshot["included"] = included;
    return snapshot;
}

void BM_CanonicalJson(benchmark::State &state)
{
    const Json snapshot = largeSnapshot();
    const std::size_t size = dumpJson(snapshot).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TerminalSettingsApplication::canonicalJson(snapshot));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["snapshot_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CanonicalJson)->Unit(benchmark::kMicrosecond);

// As the sync does it: the snapshot read from the answer's text, copied, its key removed and
// written canonically.
void BM_SnapshotSignatureFromText(benchmark::State &state)
{
    const QByteArray text = dumpJson(largeSnapshot());
    for (auto _ : state) {
        const ParsedJson parsed = ParsedJson::parse(text);
        benchmark::DoNotOptimize(
            TerminalSettingsSync::snapshotSignature(toOrderedJson(parsed.root())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SnapshotSignatureFromText)->Unit(benchmark::kMicrosecond);

// As the settings are applied on the UI thread: the answer's text parsed into its document and
// its terminal and included records found (the padded records are no real printers, so the
// terminal record itself is not built here).
void BM_SettingsAnswerIntoRecord(benchmark::State &state)
{
    const QByteArray text = dumpJson(largeSnapshot());
    for (auto _ : state) {
        const ServerDocument document = ServerDocument::parse(text);
        benchmark::DoNotOptimize(document.resource());
        benchmark::DoNotOptimize(document.included());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SettingsAnswerIntoRecord)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
