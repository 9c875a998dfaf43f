#pragma once

#include <QObject>

// Tells waiters, once, that a piece of work has ended.
class CompletionSignal : public QObject
{
    Q_OBJECT

public:
    bool finished() const { return m_finished; }
    void finish()
    {
        if (!m_finished) {
            m_finished = true;
            Q_EMIT done();
        }
    }

Q_SIGNALS:
    void done();

private:
    bool m_finished = false;
};
