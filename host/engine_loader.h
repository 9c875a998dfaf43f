#pragma once

#include <QLibrary>
#include <QString>

#include <string>
#include <vector>

class MethodMessenger;
class QWidget;

// Loads the application library from data/ beside the program and runs its entry point.
class EngineLoader
{
public:
    explicit EngineLoader(QString programDir);

    QString libraryPath() const;

    // Loads the library and resolves the entry point. On failure returns false and fills
    // errorText with a sentence naming what is missing.
    bool load(QString *errorText);

    // Runs the entry point with the window to build into, the arguments (UTF-8, without the
    // program name) and the host's channels; returns its exit code.
    int start(
        QWidget *window, const std::vector<std::string> &arguments, MethodMessenger *messenger);

private:
    QString m_programDir;
    QLibrary m_library;
    void *m_entry = nullptr;
};
