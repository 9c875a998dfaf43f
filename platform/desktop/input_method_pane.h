#pragma once

#include "input_pane.h"

#include <QObject>

#include <memory>

// The on-screen keyboard of the desktop's input method (a virtual-keyboard input context such
// as the one Qt loads from QT_IM_MODULE). Where no input method with a keyboard runs, the
// keyboard is never visible and the rectangle stays empty, so the window is never covered.
class InputMethodPane final : public QObject, public InputPane
{
    Q_OBJECT

public:
    // Null when the program has no input method object at all (no GUI application).
    static std::unique_ptr<InputMethodPane> create();

    QRect location() const override;
    bool tryHide() override;

private:
    InputMethodPane();
};
