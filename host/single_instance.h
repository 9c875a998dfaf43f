#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalServer;

// One running terminal per user session. The first start holds a lock on a file in the
// session's runtime folder and listens beside it; a later start finds the lock taken, tells the
// first to "raise" its window and leaves. The lock is the kernel's: it goes with the process that
// held it, so a lock file left by a crash never blocks a start.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim { first, alreadyRunning };

    static constexpr const char *kName = "OrvantaPOS-SingleInstance";

    // `folder`: where the lock and the socket live; the session's runtime folder by default.
    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or tells the running instance to raise. A running instance that does not
    // listen yet (still starting) is left alone. With a wait, a lock that is taken is tried again
    // until it comes free or the wait is over: for a start that replaces a program still ending.
    // `whileTaken` runs after each try that found the lock taken, before the wait goes on.
    Claim claim(std::chrono::milliseconds wait = std::chrono::milliseconds(0),
        const std::function<void()> &whileTaken = {});
    // Lets go of the lock and stops listening, as if this start had never claimed it.
    void letGo();

    static QString defaultFolder();
    QString lockPath() const;
    QString socketPath() const;

signals:
    void raiseRequested();

private:
    void listen();
    void notifyRunning() const;

    QString m_folder;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
