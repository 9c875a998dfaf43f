#pragma once

#include <QString>

// The build environment's name ("production"; "staging" forwards every log record and printer
// telemetry whatever the terminal's setting). Set once by start-up before anything else runs.
namespace utils {

inline const QString kProductionEnvironment = QStringLiteral("production");
inline const QString kStagingEnvironment = QStringLiteral("staging");

QString environment();
void setEnvironment(QString name);
bool isStaging();

} // namespace utils
