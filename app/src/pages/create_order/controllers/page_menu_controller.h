#pragma once

#include <QObject>

// The menu's busy flag.
class PageMenuController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool flag READ flag NOTIFY flagChanged)

public:
    explicit PageMenuController(bool flag = false)
        : m_flag(flag)
    { }
    bool flag() const { return m_flag; }

Q_SIGNALS:
    void flagChanged(bool flag);

private:
    bool m_flag;
};
