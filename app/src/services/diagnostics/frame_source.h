#pragma once

#include "services/diagnostics/app_lifecycle.h"

#include <QObject>

// The staff window as the diagnostics watch it: the frames it renders, its lifecycle, and a way
// to ask it for a frame. The running program uses the main window (root/window_frame_source.h);
// tests feed frames and states by hand.
class FrameSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks the UI for one more frame, as if something on screen had changed.
    virtual void requestFrame() = 0;
    // The state now.
    virtual AppLifecycle lifecycle() const = 0;

Q_SIGNALS:
    // `count` frames were rendered (a batch, at least one).
    void framesRendered(int count);
    // The lifecycle moved to a new state.
    void lifecycleChanged(AppLifecycle state);
};
