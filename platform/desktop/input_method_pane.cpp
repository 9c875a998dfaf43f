/*
 * Adapts Qt's input method to the host's view of a keyboard: a visibility or rectangle signal
 * makes location() work out the rectangle afresh, and the result goes to the changed handler.
 */
#include "input_method_pane.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>

#include <cmath>

std::unique_ptr<InputMethodPane> InputMethodPane::create()
{
    if (QGuiApplication::inputMethod() == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<InputMethodPane>(new InputMethodPane());
}

InputMethodPane::InputMethodPane()
{
    QInputMethod *im = QGuiApplication::inputMethod();
    const auto changed = [this] { notifyChanged(location()); };
    connect(im, &QInputMethod::visibleChanged, this, changed);
    connect(im, &QInputMethod::keyboardRectangleChanged, this, changed);
}

QRect InputMethodPane::location() const
{
    QInputMethod *im = QGuiApplication::inputMethod();
    if (!im->isVisible()) {
        return {};
    }
    // The input context reports the keyboard in logical screen coordinates.
    const QRectF logical = im->keyboardRectangle();
    if (logical.isEmpty()) {
        return {};
    }
    QScreen *screen = QGuiApplication::screenAt(logical.center().toPoint());
    // The centre can lie on no screen, for example in a gap between monitors.
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // Rounded outward so that partly covered pixels count, with -1 because QRect's second corner
    // is inclusive. At ratio 1.5, logical edges 101 and 301 become 151.5 and 451.5, so pixels 151
    // to 451.
    return QRect(QPoint(static_cast<int>(std::floor(logical.left() * ratio)),
                     static_cast<int>(std::floor(logical.top() * ratio))),
        QPoint(static_cast<int>(std::ceil(logical.right() * ratio)) - 1,
            static_cast<int>(std::ceil(logical.bottom() * ratio)) - 1));
}

bool InputMethodPane::tryHide()
{
    QGuiApplication::inputMethod()->hide();
    return true;
}
