#pragma once

#include <QRect>

#include <functional>
#include <utility>

// The desktop's on-screen keyboard as the host sees it: where it lies on screen while shown,
// a way to ask it to go away, and a notification whenever it shows, moves or hides.
class InputPane
{
public:
    virtual ~InputPane() = default;

    // The keyboard's rectangle in screen coordinates, physical pixels; empty while not shown.
    virtual QRect location() const = 0;
    // Whether the keyboard is up; a keyboard whose place is not known may be up with no rectangle.
    virtual bool shown() const { return !location().isEmpty(); }
    // Asks the keyboard to hide; false when it could not be asked.
    virtual bool tryHide() = 0;

    // Called with the new rectangle (empty when the keyboard hid) on every change.
    void setChangedHandler(std::function<void(QRect)> handler) { m_changed = std::move(handler); }

protected:
    void notifyChanged(const QRect &rect) const
    {
        if (m_changed) {
            m_changed(rect);
        }
    }

private:
    std::function<void(QRect)> m_changed;
};
