#pragma once

#include <QDateTime>

// Watches frames and window focus.
class UiFrameWatchdog
{
public:
    UiFrameWatchdog() = default;

    void start() { m_started = true; }
    bool started() const { return m_started; }
    qint64 framesTotal() const { return m_framesTotal; }
    QDateTime lastFrameAt() const { return m_lastFrameAt; }
    int unfocusedEpisodes() const { return m_unfocusedEpisodes; }
    qint64 longestUnfocusedMs() const { return m_longestUnfocusedMs; }

private:
    bool m_started = false;
    qint64 m_framesTotal = 0;
    QDateTime m_lastFrameAt;
    int m_unfocusedEpisodes = 0;
    qint64 m_longestUnfocusedMs = 0;
};
