/*
 * Supplies icons as characters of an icon font: glyph() picks the character and font() the font to
 * draw it with. The two belong together, because the codes lie in Unicode's private use area and
 * have no agreed meaning in a text font.
 */
#include "theme/pos_icons.h"

#include <cmath>

// Has to equal the family name stored in the font file, since both font() and the check in
// PosFonts::load look the font up by it.
const QString PosIcons::family = QStringLiteral("Material Icons");

// The code alone decides what is drawn, so a wrong one shows another icon or an empty box without
// any error. A new PosIcon value needs its own case here; until then it gets the fallback after
// the switch.
QChar PosIcons::glyph(PosIcon icon)
{
    // Code points of the Material Icons font.
    switch (icon) {
    case PosIcon::check:
        return QChar(0xE5CA);
    case PosIcon::errorCircle:
        return QChar(0xE000);
    case PosIcon::infoOutline:
        return QChar(0xE88F);
    case PosIcon::close:
        return QChar(0xE5CD);
    case PosIcon::warning:
        return QChar(0xE002);
    case PosIcon::chevronDown:
        return QChar(0xE5CF);
    case PosIcon::chevronRight:
        return QChar(0xE5CC);
    case PosIcon::add:
        return QChar(0xE145);
    case PosIcon::remove:
        return QChar(0xE15B);
    case PosIcon::search:
        return QChar(0xE8B6);
    case PosIcon::print:
        return QChar(0xE8AD);
    case PosIcon::person:
        return QChar(0xE7FD);
    case PosIcon::edit:
        return QChar(0xE3C9);
    case PosIcon::settings:
        return QChar(0xE8B8);
    case PosIcon::lock:
        return QChar(0xE897);
    case PosIcon::backspace:
        return QChar(0xE14A);
    case PosIcon::login:
        return QChar(0xEA77);
    case PosIcon::logout:
        return QChar(0xE9BA);
    case PosIcon::schedule:
        return QChar(0xE8B5);
    case PosIcon::people:
        return QChar(0xE7FB);
    case PosIcon::refresh:
        return QChar(0xE5D5);
    case PosIcon::key:
        return QChar(0xE0DA);
    case PosIcon::phone:
        return QChar(0xE0CD);
    case PosIcon::bag:
        return QChar(0xE54C);
    case PosIcon::table:
        return QChar(0xE56C);
    case PosIcon::deliveryTruck:
        return QChar(0xE558);
    case PosIcon::briefcase:
        return QChar(0xE8F9);
    case PosIcon::pointOfSale:
        return QChar(0xE870);
    case PosIcon::power:
        return QChar(0xE8AC);
    case PosIcon::grid:
        return QChar(0xE5C3);
    case PosIcon::chevronLeft:
        return QChar(0xE5CB);
    case PosIcon::restaurantMenu:
        return QChar(0xE561);
    case PosIcon::send:
        return QChar(0xE163);
    case PosIcon::cart:
        return QChar(0xE8CC);
    case PosIcon::receipt:
        return QChar(0xE8B0);
    case PosIcon::note:
        return QChar(0xE26C);
    case PosIcon::place:
        return QChar(0xE55F);
    case PosIcon::moreVert:
        return QChar(0xE5D4);
    case PosIcon::bolt:
        return QChar(0xEA0B);
    case PosIcon::undo:
        return QChar(0xE166);
    case PosIcon::deleteBin:
        return QChar(0xE872);
    case PosIcon::tag:
        return QChar(0xE54E);
    case PosIcon::arrowUp:
        return QChar(0xE5D8);
    case PosIcon::kitchen:
        return QChar(0xEB47);
    case PosIcon::television:
        return QChar(0xE333);
    case PosIcon::map:
        return QChar(0xE55B);
    case PosIcon::business:
        return QChar(0xE0AF);
    case PosIcon::contactless:
        return QChar(0xEA71);
    case PosIcon::storefront:
        return QChar(0xEA12);
    case PosIcon::checkCircle:
        return QChar(0xE86C);
    }
    // The same code as infoOutline, so a value without a case still draws a visible icon.
    return QChar(0xE88F);
}

QFont PosIcons::font(qreal size)
{
    QFont f(family);
    // Qt accepts only pixel sizes above zero: 13.6 becomes 14, while 0.3 rounds to 0 and is raised
    // to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    // Stops Qt from taking a character this font lacks from some other font, where the same
    // private code could be an unrelated symbol.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}
