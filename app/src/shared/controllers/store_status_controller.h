#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// Whether the back office has disabled this store, as the screens watch it. This is the state and
// its change signal; the probe that re-enables the store is connected by the HTTP layer through
// probeRequested.
class StoreStatusController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isDisabled() const { return m_disabled; }
    QString message() const { return m_message; }
    std::optional<QDateTime> lastCheckedAt() const { return m_lastCheckedAt; }
    bool isChecking() const { return m_checking; }

    void markDisabled(const QString &message);
    void markEnabled();
    void setChecking(bool checking);
    void setLastCheckedAt(const QDateTime &at);

    // Asks for an immediate check, only while disabled and no check is running.
    void probeNow();

signals:
    void changed();
    void probeRequested();

private:
    bool m_disabled = false;
    QString m_message;
    std::optional<QDateTime> m_lastCheckedAt;
    bool m_checking = false;
};
