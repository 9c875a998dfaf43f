/*
 * Copies the arguments after the program name, putting an empty string wherever one is null or not
 * valid UTF-8.
 */
#include "host_arguments.h"

#include <QByteArrayView>
#include <QStringDecoder>

std::vector<std::string> entryArguments(int argc, const char *const *argv)
{
    std::vector<std::string> out;
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        const char *arg = argv[i];
        if (arg == nullptr) {
            out.emplace_back();
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Converting to QString is what runs the decoder, so it must come before hasError().
        const QString decoded = utf8.decode(QByteArrayView(arg));
        out.emplace_back(utf8.hasError() ? std::string() : std::string(arg));
        Q_UNUSED(decoded);
    }
    return out;
}
