#pragma once

#include <QObject>

namespace platform {

// What the scripted fakes' held answers wait on: each open() lets every waiter so far go on.
class ReleaseGate : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }

    // Set when the fake itself goes: a waiter resumed after that must not touch it.
    bool ownerGone = false;

signals:
    void opened();
};

} // namespace platform
