#pragma once

#include <QString>

// Loads the kit's fonts (Inter with tabular figures and the icon font) into the application.
struct PosFonts
{
    // The fonts folder of an installed terminal: data/assets/fonts beside the program.
    static QString defaultDir();
    // Loads every font file of the folder once; true when Inter and the icon font are available.
    static bool load(const QString &dir = defaultDir());
};
