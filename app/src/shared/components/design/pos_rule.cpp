/*
 * Builds a plain widget filled with the line colour through its palette; auto-fill must be on,
 * since a bare QWidget paints no background by itself.
 */
#include "shared/components/design/pos_rule.h"

#include "theme/pos_colors.h"

#include <QPalette>
#include <QWidget>

QWidget *posRule(QWidget *parent, std::optional<QSize> fixedSize)
{
    auto *line = new QWidget(parent);
    if (fixedSize) {
        line->setFixedSize(*fixedSize);
    } else {
        line->setFixedHeight(1);
    }
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, PosColors::line);
    line->setPalette(palette);
    return line;
}
