#pragma once

#include "shared/components/menu/models/menu_view_models.h"
#include "theme/pos_text.h"

#include <QScrollArea>

// How a breadcrumb strip is drawn.
struct CrumbStyle
{
    qreal height = 28;
    PosTextStyle style = PosText::label();
    bool chevronSeparators = false; // else "›"
    bool homeIconFirst = false;
    bool firstChipFilled = false;
    int currentWeight = 700; // the crumb of the level shown
};

// A horizontally scrolling strip of crumbs. Crumbs with an action are buttons; the one without
// is plain bold text.
class MenuCrumbStrip : public QScrollArea
{
    Q_OBJECT
public:
    MenuCrumbStrip(
        const QList<PosCrumb> &crumbs, const CrumbStyle &style, QWidget *parent = nullptr);
};

// A one-pixel line in the line colour, across or down.
QWidget *menuDivider(Qt::Orientation orientation, QWidget *parent = nullptr);

// A panel's body: the rail, a divider and the content, added to the panel's layout.
QWidget *menuBody(QWidget *panel, QWidget *rail, QWidget *content);
