/*
 * Keeps one process-wide environment name in a function-local static, which starts as production
 * until setEnvironment() replaces it.
 */
#include "utils/app_environment.h"

namespace utils {

namespace {
QString &current()
{
    static QString name = kProductionEnvironment;
    return name;
}
} // namespace

QString environment()
{
    return current();
}

void setEnvironment(QString name)
{
    current() = std::move(name);
}

bool isStaging()
{
    return current() == kStagingEnvironment;
}

} // namespace utils
