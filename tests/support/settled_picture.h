#pragma once

#include <QImage>

class QWidget;

namespace testing_support {

// Lets the widget's window finish laying itself out and ends every animation that ends on its
// own (a press fading, a colour changing, a shake); turning spinners keep turning. A picture
// taken afterwards shows the screen at rest.
void settle(QWidget *widget);

// Marks a control that a test puts on a screen; pictures leave it out.
void markTestOnly(QWidget *control);

// The widget, settled, drawn at one device pixel per logical pixel without the test-only
// controls of its window.
QImage settledPicture(QWidget *widget);

} // namespace testing_support
