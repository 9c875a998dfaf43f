#pragma once

#include "input_pane.h"

// An on-screen keyboard moved by the test: `show` and `hide` notify as the desktop would, and
// every request to hide is counted.
class FakeInputPane final : public InputPane
{
public:
    QRect location() const override { return m_rect; }
    bool tryHide() override
    {
        ++hideRequests;
        return true;
    }

    // Places the keyboard without telling anyone (it was already up before the watcher came).
    void place(QRect rect) { m_rect = rect; }
    void show(QRect rect)
    {
        m_rect = rect;
        notifyChanged(rect);
    }
    void hide()
    {
        m_rect = {};
        notifyChanged({});
    }

    int hideRequests = 0;

private:
    QRect m_rect;
};
