#pragma once

#include "server/dto/shift.h"
#include "shared/header/quick_links.h"
#include "shared/header/store_times.h"
#include "shared/ports/screen_ui_port.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// What the header's controller asks of the screen beyond what every screen asks: the time
// picker, the exit question, the quick links sheet, and the X and Z reads the screen placing the
// header opens. The header panel implements it; tests record it.
class HeaderUi : public ScreenUiPort
{
public:
    // The picker offered for a store time; the value of the tile tapped, none when dismissed.
    virtual QCoro::Task<std::optional<QString>> pickStoreTime(StoreTimePicker offer) = 0;
    // "Are you sure you want to exit?": true for "Yes".
    virtual QCoro::Task<bool> askToExit() = 0;
    // The sheet of web screens: the index of the link tapped, none when it was closed.
    virtual QCoro::Task<std::optional<int>> chooseQuickLink(QList<QuickLink> links) = 0;
    // After the shift check: the open shift (a manager approved) or none (no shift is open).
    virtual void showXzReads(std::optional<Shift> shift) = 0;
};
