#pragma once

#include "shared/pos_icon.h"

#include <QString>

#include <functional>
#include <optional>

// One action offered by an action sheet.
struct PosActionSheetItem
{
    QString label;
    std::optional<PosIcon> icon;
    std::function<void()> onTap;
    bool destructive = false; // removes or refunds something: red, and apart in the grid
    QString subtitle; // a second line, e.g. "manager PIN"; empty for none
    QString detail; // a short note at the row's end, e.g. "Reprint"; empty for none
};
