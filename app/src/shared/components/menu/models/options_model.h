#pragma once

#include "shared/components/menu/models/menu_inputs.h"

// The options panel of the product (or product size) whose option groups are shown.
namespace PosOptions {

// The chosen quantity of a value: its entry in `chosen` under the id read as a whole number; 0
// when there is none. An id that is not a number reads as -1, which no value is chosen under.
int countOf(const std::optional<QHash<qint64, int>> &chosen, const QString &valueId);

PosOptionsModel optionsModel(const MenuInputs &inputs, const MenuPanelContext &context);

} // namespace PosOptions
