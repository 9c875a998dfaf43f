#pragma once

#include <QSize>

#include <optional>

class QWidget;

// A thin line in the kit's line colour: 1 px high across its layout, or of the size given (a
// vertical separator).
QWidget *posRule(QWidget *parent, std::optional<QSize> fixedSize = std::nullopt);
