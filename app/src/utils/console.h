#pragma once

#include <QString>

// A diagnostic line on the program's standard output (bracketed prefix by convention). Never
// carries secrets.
void printLine(const QString &line);
