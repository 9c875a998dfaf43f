#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// Runs only the last action handed in within its delay: each `run` replaces the waiting action
// and starts the delay again. Works on the thread that owns it.
class Debouncer : public QObject
{
    Q_OBJECT

public:
    explicit Debouncer(int milliseconds, QObject *parent = nullptr);
    ~Debouncer() override;

    const int milliseconds;

    void run(std::function<void()> action);
    // Drops the waiting action; the debouncer can be used again afterwards.
    void dispose();
    bool pending() const;

private:
    QTimer *m_timer = nullptr;
    std::function<void()> m_action;
};

// Debouncers by name: actions under one key replace each other, keys do not disturb each other.
class KeyedDebouncer : public QObject
{
    Q_OBJECT

public:
    explicit KeyedDebouncer(QObject *parent = nullptr);
    ~KeyedDebouncer() override;

    // Replaces whatever waits under the key and runs `action` `milliseconds` after the last call.
    void debounce(const QString &key, int milliseconds, std::function<void()> action);
    void cancel(const QString &key);
    void cancelAll();
    bool pending(const QString &key) const;

private:
    QHash<QString, Debouncer *> m_byKey;
};
