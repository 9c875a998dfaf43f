#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace testing_support {

// Records, while it lives, what Qt says about a deleted object or a connection that failed (a
// widget freed while its event or signal was delivered shows there first), with the context
// the test gives; every message still reaches the handler before it. One at a time.
class WarningWatch
{
public:
    WarningWatch()
    {
        const QMutexLocker lock(&mutex());
        found().clear();
        context().clear();
        previous() = qInstallMessageHandler(&WarningWatch::collect);
    }
    ~WarningWatch() { qInstallMessageHandler(previous()); }
    WarningWatch(const WarningWatch &) = delete;
    WarningWatch &operator=(const WarningWatch &) = delete;

    // Said with each finding: what the test was doing.
    void setContext(const QString &text)
    {
        const QMutexLocker lock(&mutex());
        context() = text;
    }
    QStringList findings() const
    {
        const QMutexLocker lock(&mutex());
        return found();
    }

    static bool aboutDeletedObject(QtMsgType type, const QString &message)
    {
        if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) {
            return false;
        }
        return message.contains(QLatin1String("deleted"))
            || message.contains(QLatin1String("destroyed while"))
            || message.contains(QLatin1String("QObject::connect"))
            || message.contains(QLatin1String("QObject::disconnect"))
            || message.contains(QLatin1String("QObject::startTimer"))
            || message.contains(QLatin1String("QObject::setParent"))
            || message.contains(QLatin1String("invalid nullptr parameter"));
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext &ctx, const QString &message)
    {
        if (aboutDeletedObject(type, message)) {
            const QMutexLocker lock(&mutex());
            found().append(message + QStringLiteral(" (while: ") + context() + QLatin1Char(')'));
        }
        if (previous()) {
            previous()(type, ctx, message);
        }
    }
    static QStringList &found()
    {
        static QStringList lines;
        return lines;
    }
    static QString &context()
    {
        static QString text;
        return text;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
};

} // namespace testing_support
