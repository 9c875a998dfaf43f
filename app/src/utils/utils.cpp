/*
 * Small stateless helpers for layout scale and display texts; none keeps anything between calls.
 */
#include "utils/utils.h"

#include <QStringList>

namespace utils {

namespace {
constexpr qreal kTallWindowHeight = 800;
constexpr double kTallCoefficient = 0.88;
constexpr double kShortCoefficient = 0.74;
} // namespace

double getCoefficient(qreal windowHeight)
{
    return windowHeight > kTallWindowHeight ? kTallCoefficient : kShortCoefficient;
}

QString joinNonEmpty(const QList<std::optional<QString>> &texts, const QString &separator)
{
    QStringList kept;
    for (const auto &text : texts) {
        // Skipped texts add no separator: "a", none, "", "b" with ", " gives "a, b".
        if (text && !text->isEmpty())
            kept.append(*text);
    }
    return kept.join(separator);
}

QString initial(const QString &name)
{
    if (name.isEmpty())
        return {};
    // A letter outside the basic plane is one character to the reader, two to QString.
    const qsizetype firstLength
        = name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate() ? 2 : 1;
    const QString first = name.left(firstLength).toUpper();
    // Compares the name's own length, since upper-casing can lengthen the letter: "anna" gives
    // "A.", "a" just "A".
    return name.size() > firstLength ? first + QLatin1Char('.') : first;
}

} // namespace utils
