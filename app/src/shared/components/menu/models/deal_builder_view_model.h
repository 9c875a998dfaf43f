#pragma once

#include "shared/components/menu/models/menu_view_models.h"

#include <QList>
#include <QString>

#include <optional>

// How far the operator has got with one step of a deal. The order is binding: the deal builder
// picks a step card's look by the index.
enum class PosDealStepState { done, active, pending };

// One step card of the deal builder.
struct PosDealStep
{
    QString title;
    std::optional<QString> detail;
    PosDealStepState state = PosDealStepState::pending;
    MenuAction onChange; // reopens a finished step; none: no "Change" link
};

// What the deal builder panel draws in place of the menu grid while a deal is being built. The
// panel keeps nothing: the order-taking screen fills this anew on every rebuild.
struct PosDealBuilderModel
{
    QString dealName;
    std::optional<QString> dealNote;
    QList<PosDealStep> steps;
    MenuAction onCancel;
    QList<PosCrumb> breadcrumbs;
    QString title;
    std::optional<QString> hint;
    QList<PosMenuTile> tiles;
    MenuIdAction onTileTap;
    std::optional<QString> backLabel; // "Back" when none
    MenuAction onBack; // none: no back button
    QString footerText;
    QString emptyText;
};
