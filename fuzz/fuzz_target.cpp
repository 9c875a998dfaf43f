// One libFuzzer target: the reader named by POS_FUZZ_TARGET (see input_readers.h) takes every
// input. Its expected failures are answers; anything else that escapes, a sanitizer report, a
// hang or a blow-up of memory is a finding.
#include "input_readers.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

input_readers::Reader g_reader {};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The readers log each record they refuse; printing those lines would take most of a run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static QCoreApplication app(*argc, *argv);
    const std::optional<input_readers::Reader> reader = input_readers::readerNamed(POS_FUZZ_TARGET);
    if (!reader) {
        std::abort();
    }
    g_reader = *reader;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)input_readers::readAs(
        g_reader, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
