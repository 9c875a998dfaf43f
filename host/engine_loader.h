#pragma once

#include <QLibrary>
#include <QString>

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

    // Runs the entry point with the window to build into; returns its exit code.
    int start(QWidget *window);

private:
    QString m_programDir;
    QLibrary m_library;
    void *m_entry = nullptr;
};
