#pragma once

#include <QFont>
#include <QPalette>
#include <QProxyStyle>

// The application theme: Qt's own widgets (message boxes, dialogs, fields, check boxes, tooltips,
// dividers) drawn in the kit's look. The root view builds it once and installs it.
struct PosTheme
{
    QPalette palette;
    QFont font; // the application's default text: body
    QFont fieldFont; // text fields: label at weight 400
    QFont tooltipFont; // caption
    QPalette tooltipPalette;

    // Installs the style, palette and fonts on the running application.
    void install() const;
};

PosTheme buildPosTheme();

// Fusion (Qt's current look, not the legacy ones) with the kit's fields, check boxes, tooltips,
// dividers and dialog text.
class PosStyle : public QProxyStyle
{
    Q_OBJECT
public:
    PosStyle();

    // The dynamic property a text field sets to show its error border.
    static constexpr const char *errorProperty = "posError";

    QPalette standardPalette() const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr, QStyleHintReturn *returnData = nullptr) const override;
};
