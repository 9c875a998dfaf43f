#pragma once

#include <QObject>

// The new-web-order flag of the header.
class NewOrderController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool flag READ flag NOTIFY flagChanged)

public:
    explicit NewOrderController(bool flag = false)
        : m_flag(flag)
    { }
    bool flag() const { return m_flag; }

Q_SIGNALS:
    void flagChanged(bool flag);

private:
    bool m_flag;
};
