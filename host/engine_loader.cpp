/*
 * Finds the application library under the program's folder, loads it and calls its entry function.
 * load() must have returned true before start() runs, because start() calls the address in m_entry
 * without checking it.
 */
#include "engine_loader.h"

#include "app_entry.h"

#include <QDir>
#include <QFileInfo>

EngineLoader::EngineLoader(QString programDir)
    : m_programDir(std::move(programDir))
{ }

QString EngineLoader::libraryPath() const
{
    return QDir(m_programDir).filePath(QStringLiteral("data/libapp.so"));
}

bool EngineLoader::load(QString *errorText)
{
    const QString path = libraryPath();
    // Tested apart from the load itself, so a missing file gets advice on reinstalling and a file
    // that won't load gets QLibrary's own reason.
    if (!QFileInfo::exists(path)) {
        *errorText = QStringLiteral("The application library %1 is missing; reinstall the terminal "
                                    "or rebuild it with scripts/run.sh.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    m_library.setFileName(path);
    if (!m_library.load()) {
        *errorText = QStringLiteral("The application library %1 could not be loaded: %2")
                         .arg(QDir::toNativeSeparators(path), m_library.errorString());
        return false;
    }
    m_entry = reinterpret_cast<void *>(m_library.resolve(POS_APP_ENTRY_SYMBOL));
    if (m_entry == nullptr) {
        *errorText = QStringLiteral("The application library %1 has no entry point \"%2\".")
                         .arg(QDir::toNativeSeparators(path), QStringLiteral(POS_APP_ENTRY_SYMBOL));
        return false;
    }
    return true;
}

int EngineLoader::start(
    QWidget *window, const std::vector<std::string> &arguments, MethodMessenger *messenger)
{
    // The entry point receives this local array, which is gone once the call returns. Two
    // arguments give a count of 2, with no null pointer after them.
    std::vector<const char *> pointers;
    pointers.reserve(arguments.size());
    for (const std::string &a : arguments) {
        pointers.push_back(a.c_str());
    }
    const PosAppStart start { window, static_cast<int>(pointers.size()), pointers.data(),
        messenger };
    return reinterpret_cast<PosAppEntryFn>(m_entry)(&start);
}
