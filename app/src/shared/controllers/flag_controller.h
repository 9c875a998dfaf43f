#pragma once

#include <QObject>

// One observable flag. Controllers that hold nothing else derive from it so that the registry
// still tells them apart by type.
class FlagController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool flag READ flag NOTIFY flagChanged)

public:
    explicit FlagController(bool flag = false)
        : m_flag(flag)
    { }
    bool flag() const { return m_flag; }
    // Announces only a change.
    void setFlag(bool flag)
    {
        if (flag == m_flag) {
            return;
        }
        m_flag = flag;
        Q_EMIT flagChanged(flag);
    }

Q_SIGNALS:
    void flagChanged(bool flag);

private:
    bool m_flag;
};
