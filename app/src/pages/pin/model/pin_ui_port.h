#pragma once

#include "shared/ports/screen_ui_port.h"

#include <QCoroTask>
#include <QString>

// What the PIN page's state asks of the page beyond what every screen asks: the question before
// everyone is clocked out, and the manager's approval before the terminal is paired again. The
// page implements it; tests record it.
class PinUi : public ScreenUiPort
{
public:
    // "Clock out everyone?" with who that is: true once staff confirmed.
    virtual QCoro::Task<bool> confirmClockOutAll(QString title, QString body) = 0;
    // A manager's PIN, always typed (nobody is signed in on this page): true once a manager
    // approved, or once the back office turned out to refuse the terminal's key, so that the
    // new pairing code is the confirmation.
    virtual QCoro::Task<bool> approvePairAgain(QString reason) = 0;
};
