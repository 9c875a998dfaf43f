/*
 * Stamps records with the clock's UTC time and passes message and gathered attributes to the log
 * functions; writing does not clear a record, so it can be written again.
 */
#include "utils/log_record.h"

#include "utils/clock.h"
#include "utils/logging.h"

namespace utils {

LogRecord &LogRecord::now(const QString &key)
{
    return with(key, utcNow());
}

QString LogRecord::utcNow()
{
    return Clock::instance().now().toUTC().toString(Qt::ISODateWithMs);
}

void LogRecord::info(const QString &message) const
{
    logInfo(message, m_attributes);
}

void LogRecord::warning(const QString &message) const
{
    logWarning(message, m_attributes);
}

void LogRecord::success(const QString &message) const
{
    logSuccess(message, m_attributes);
}

} // namespace utils
