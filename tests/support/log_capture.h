#pragma once

#include "utils/logging.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace testing_support {

// Collects the console lines written while it lives, formed as the console handler forms them
// (category prefix, secrets taken out), instead of printing them. One at a time.
class LogCapture
{
public:
    LogCapture()
    {
        const QMutexLocker lock(&mutex());
        captured().clear();
        m_previous = qInstallMessageHandler(&LogCapture::collect);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        const QMutexLocker lock(&mutex());
        return captured();
    }
    // The lines that contain `text`.
    QStringList linesWith(const QString &text) const { return lines().filter(text); }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const QString line = utils::consoleLine(type, context.category, message);
        const QMutexLocker lock(&mutex());
        captured().append(line);
    }
    static QStringList &captured()
    {
        static QStringList lines;
        return lines;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace testing_support
