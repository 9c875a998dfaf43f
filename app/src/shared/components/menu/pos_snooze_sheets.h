#pragma once

#include "shared/components/menu/models/menu_inputs.h"
#include "shared/components/menu/models/snooze_sheets.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The snooze sheets on screen: action sheets and toasts over `context` (the order-taking
// screen). Once the context is hidden or gone, answers still on their way show nothing.
namespace PosSnoozeSheets {

using UserId = std::function<std::optional<QString>()>;

SnoozeSheetHost hostFor(QWidget *context, UserId userId);
// The menu panel's sheets (MenuPanelContext::sheets); all none without a service.
MenuSnoozeSheets sheetsFor(
    QWidget *context, std::shared_ptr<MenuSnoozeService> service, UserId userId);

} // namespace PosSnoozeSheets
