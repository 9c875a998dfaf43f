#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

namespace kit_test {

// The folder the gallery pictures are written to (inside the build folder).
QString galleryDir();

// The widget drawn offscreen, at one device pixel per logical pixel.
QImage render(QWidget *widget);

// True when the two colours differ by at most the tolerance in every channel.
bool near(const QColor &a, const QColor &b, int tolerance = 2);

} // namespace kit_test
