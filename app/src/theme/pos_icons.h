#pragma once

#include "shared/pos_icon.h"

#include <QChar>
#include <QFont>
#include <QString>

// The icon font that draws the kit's icons.
struct PosIcons
{
    static const QString family; // the icon font's family

    static QChar glyph(PosIcon icon);
    // The icon font at a pixel size; a glyph fills a square of that size.
    static QFont font(qreal size);
};
