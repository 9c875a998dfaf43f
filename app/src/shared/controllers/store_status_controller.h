#pragma once

#include <QObject>
#include <QString>

// The process-wide store-disabled state.
class StoreStatusController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool disabled READ disabled NOTIFY disabledChanged)

public:
    StoreStatusController() = default;

    bool disabled() const { return m_disabled; }
    const QString &message() const { return m_message; }

Q_SIGNALS:
    void disabledChanged(bool disabled);

private:
    bool m_disabled = false;
    QString m_message;
};
