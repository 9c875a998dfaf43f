#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop: the terminal then closes
// the way its own exit does (the application releases what it holds, the program ends with 0)
// rather than being cut off in the middle. A second signal while the quit is under way ends the
// program at once, with the signal's usual status.
class QuitOnSignal : public QObject
{
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

    QuitOnSignal(const QuitOnSignal &) = delete;
    QuitOnSignal &operator=(const QuitOnSignal &) = delete;

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
