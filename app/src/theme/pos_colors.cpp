/*
 * Defines the palette, derives soft tints from a colour and maps each status tone to its three
 * colours. The constants may be initialised at run time, in no fixed order relative to statics of
 * other source files, so a static initialiser elsewhere must not read them.
 */
#include "theme/pos_colors.h"

#include <cmath>

namespace {
QColor argb(QRgb value)
{
    // Takes the value as 0xAARRGGBB with its alpha; QColor's plain QRgb constructor ignores alpha
    // and would make the transparent entry opaque black.
    return QColor::fromRgba(value);
}

QColor mixFromWhite(const QColor &colour, double t)
{
    // At t = 0.10 a channel of 127 becomes 255 - 12.8, rounded to 242. Alpha is mixed the same
    // way: 255 stays 255, but a fully transparent colour comes out about 90 % opaque.
    const auto channel = [t](int c) { return static_cast<int>(std::lround(255 + t * (c - 255))); };
    return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()),
        channel(colour.alpha()));
}
} // namespace

const QColor PosColors::ink = argb(0xFF14171A);
const QColor PosColors::muted = argb(0xFF5B6470);
const QColor PosColors::faint = argb(0xFF8A919C);
const QColor PosColors::disabled = argb(0xFFB4BAC3);
const QColor PosColors::line = argb(0xFFE2E5EA);
const QColor PosColors::lineStrong = argb(0xFFD0D5DD);
const QColor PosColors::surface = argb(0xFFF3F4F6);
const QColor PosColors::surfaceAlt = argb(0xFFEEF0F3);
const QColor PosColors::primary = argb(0xFF0A7F41);
const QColor PosColors::primaryDark = argb(0xFF0A5A2F);
const QColor PosColors::primarySoft = argb(0xFFE6F4EC);
const QColor PosColors::primaryLine = argb(0xFFB9E0C7);
const QColor PosColors::primaryWash = argb(0xFFF6FAF7);
const QColor PosColors::danger = argb(0xFFC8312B);
const QColor PosColors::dangerDark = argb(0xFFA3261E);
const QColor PosColors::dangerSoft = argb(0xFFFDF1F0);
const QColor PosColors::dangerLine = argb(0xFFF0C9C7);
const QColor PosColors::warning = argb(0xFF8A5A00);
const QColor PosColors::warningSoft = argb(0xFFFFF4D6);
const QColor PosColors::warningLine = argb(0xFFF2DFA6);
const QColor PosColors::info = argb(0xFF1D4ED8);
const QColor PosColors::infoSoft = argb(0xFFEDF3FC);
const QColor PosColors::infoLine = argb(0xFFC6D8F3);
const QColor PosColors::deal = argb(0xFF6B21A8);
const QColor PosColors::dealSoft = argb(0xFFF0E8FA);
const QColor PosColors::white = argb(0xFFFFFFFF);
const QColor PosColors::transparent = argb(0x00000000);

QColor PosColors::tint(const QColor &colour)
{
    return mixFromWhite(colour, 0.10);
}
QColor PosColors::tintBorder(const QColor &colour)
{
    return mixFromWhite(colour, 0.28);
}

PosToneColors posToneColors(PosStatusTone tone)
{
    switch (tone) {
    case PosStatusTone::neutral:
        // The values fill soft, text and dot by position; reordering those fields would swap
        // colours without a compile error.
        return { PosColors::surfaceAlt, PosColors::muted, PosColors::faint };
    case PosStatusTone::positive:
        return { PosColors::primarySoft, PosColors::primaryDark, PosColors::primary };
    case PosStatusTone::attention:
        return { PosColors::warningSoft, PosColors::warning, PosColors::warning };
    case PosStatusTone::negative:
        return { PosColors::dangerSoft, PosColors::dangerDark, PosColors::danger };
    case PosStatusTone::info:
        return { PosColors::infoSoft, PosColors::info, PosColors::info };
    case PosStatusTone::deal:
        return { PosColors::dealSoft, PosColors::deal, PosColors::deal };
    }
    // Reached only by a value outside the listed tones, which is shown as neutral.
    return { PosColors::surfaceAlt, PosColors::muted, PosColors::faint };
}
