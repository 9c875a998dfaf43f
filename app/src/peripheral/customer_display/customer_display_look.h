#pragma once

#include "theme/pos_icons.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <optional>

class CustomerDisplayPayload;

// The customer display's colours, type and amounts, shared by its screens.
namespace customer_look {

inline constexpr QRgb kTeal = 0xFF0E7C66; // the display's own colour, and the brand fallback
inline constexpr QRgb kBlue = 0xFF1565C0;
inline constexpr QRgb kGreen = 0xFF2E7D32;
inline constexpr QRgb kRed = 0xFFC62828;
inline constexpr QRgb kGrey = 0xFF757575;
inline constexpr QRgb kLightGrey = 0xFFF2F2F2;
inline constexpr QRgb kBorderGrey = 0xFFE0E0E0;

// The payload's brand colour (ARGB), else the display's teal.
QColor brandColour(const CustomerDisplayPayload &payload);
// The symbol followed by the amount with two decimals and no thousands separator.
QString amountText(const QString &symbol, double amount);

// Inter at a pixel size and weight.
QFont typeface(int pixelSize, QFont::Weight weight = QFont::Normal);

// A label in the given font and colour, named for tests.
QLabel *label(const QString &text, const QFont &face, QColor colour, const char *name,
    QWidget *parent = nullptr);
// An icon of the kit's icon font.
QLabel *iconLabel(
    PosIcon icon, int size, QColor colour, const char *name, QWidget *parent = nullptr);
// A red pill with the quantity.
QLabel *quantityBadge(qint64 quantity, int pixelSize, QWidget *parent = nullptr);
// Fills the widget with one colour.
void paintBackground(QWidget *widget, QColor colour);

} // namespace customer_look

// A one-line label that cuts its text with an ellipsis where it does not fit; text() keeps the
// whole text.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
