#pragma once

#include "pages/settings/model/settings_ui_port.h"

#include <QCoroTask>
#include <QString>

// What the Terminal section's controller asks beyond the settings screen's port: the question
// before the till forgets its registration.
class TerminalUi : public SettingsUi
{
public:
    // "Unpair this terminal?" naming the till: true for "Unpair · manager PIN".
    virtual QCoro::Task<bool> confirmUnpair(QString tillName) = 0;
};
