#pragma once

#include <QChar>
#include <QFont>
#include <QString>

// The kit's icon names. The one mapping to glyphs of the icon font lives in pos_icons.cpp.
enum class PosIcon {
    check,
    errorCircle,
    infoOutline,
    close,
    warning,
    chevronDown,
    chevronRight,
    add,
    remove,
    search,
    print,
    person,
    edit,
    settings,
    lock,
    backspace,
    login,
    logout,
    schedule,
    people,
    refresh,
    key,
    phone,
    bag,
    table,
    deliveryTruck,
    briefcase,
    pointOfSale,
    power,
    grid,
    chevronLeft,
    restaurantMenu,
    send,
    cart,
    receipt,
    note,
    place,
    moreVert,
    bolt,
    undo,
    deleteBin,
    tag,
    arrowUp,
    kitchen,
    television,
    map,
    business,
    contactless,
    storefront,
    checkCircle,
};

struct PosIcons
{
    static const QString family; // the icon font's family

    static QChar glyph(PosIcon icon);
    // The icon font at a pixel size; a glyph fills a square of that size.
    static QFont font(qreal size);
};
