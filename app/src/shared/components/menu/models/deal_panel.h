#pragma once

#include "shared/components/menu/models/deal_builder_view_model.h"
#include "shared/components/menu/models/menu_inputs.h"

// The deal builder panel: what the menu panel shows instead of the grid while a deal is built
// (PosMenu::viewFor gives MenuPanelView::dealBuilder). Built anew on every rebuild from the
// screen's inputs; the deal's progress itself lives in the screen.
namespace PosDealPanel {

inline const QString kEmptyText = QStringLiteral("Opening the next step…");

// The step the operator is filling: the current line when it is set, known and not yet filled,
// else the number of filled lines, kept within the deal's lines.
int activeStepIndex(const MenuInputs &inputs);
// "First half" / "Second half" for a half-and-half deal's first two steps, else the line's name.
QString stepTitle(const MenuInputs &inputs, int index);

PosDealBuilderModel dealBuilderModel(const MenuInputs &inputs, const MenuPanelContext &context);

} // namespace PosDealPanel
