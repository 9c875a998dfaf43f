#pragma once

#include <QPixmap>
#include <QString>

// The files the terminal ships beside the program (data/assets): fonts, images, configuration.
struct PosAssets
{
    // data/assets beside the program, unless another folder was set.
    static QString dir();
    // Points every later look-up at another folder (a build tree's copy, for instance).
    static void setDir(const QString &dir);
    // The path of a file given relative to the assets folder.
    static QString path(const QString &relative);

    // The terminal's own logo, shown in the top bars; null when the file cannot be read.
    static QPixmap appIcon();
};
