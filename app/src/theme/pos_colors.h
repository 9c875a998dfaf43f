#pragma once

#include "shared/pos_status_tone.h"

#include <QColor>

// The kit's palette. Every colour a kit control or screen paints comes from here.
struct PosColors
{
    static const QColor ink;
    static const QColor muted;
    static const QColor faint;
    static const QColor disabled;
    static const QColor line;
    static const QColor lineStrong;
    static const QColor surface;
    static const QColor surfaceAlt;
    static const QColor primary;
    static const QColor primaryDark;
    static const QColor primarySoft;
    static const QColor primaryLine;
    static const QColor primaryWash;
    static const QColor danger;
    static const QColor dangerDark;
    static const QColor dangerSoft;
    static const QColor dangerLine;
    static const QColor warning;
    static const QColor warningSoft;
    static const QColor warningLine;
    static const QColor info;
    static const QColor infoSoft;
    static const QColor infoLine;
    static const QColor deal;
    static const QColor dealSoft;
    static const QColor white;
    static const QColor transparent;

    // A soft fill drawn from a colour: 10 % of the way from white to it, every channel alike.
    static QColor tint(const QColor &colour);
    // The border matching tint(): 28 % of the way.
    static QColor tintBorder(const QColor &colour);
};

struct PosToneColors
{
    QColor soft; // fill
    QColor text; // text and icons
    QColor dot;
};

PosToneColors posToneColors(PosStatusTone tone);
