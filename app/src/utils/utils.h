#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// Small operations that screens of several areas share.
namespace utils {

// The layout scale factor that screens multiply dialog and panel sizes by: 0.88 on a window
// taller than 800 logical pixels, else 0.74 (exactly 800 counts as the smaller one).
double getCoefficient(qreal windowHeight);

// The texts that are neither none nor empty, in order, joined with the separator.
QString joinNonEmpty(const QList<std::optional<QString>> &texts, const QString &separator);

// "" for an empty name; else its first character in upper case, followed by "." when the name
// is longer than that one character.
QString initial(const QString &name);

} // namespace utils
