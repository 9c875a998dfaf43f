/*
 * Gives Qt's stock widgets the kit's colours, fonts and shapes through a proxy over Fusion.
 * buildPosTheme gathers the palettes and fonts, and install puts them and a new PosStyle on the
 * application. From then on Qt calls the style: polish prepares a widget's font, margins and
 * palette, while the draw, metric and hint overrides answer the cases they handle and pass the
 * rest to Fusion. The field margins from polish belong with the frame from drawPrimitive, and the
 * tooltip's panel with its mask.
 */
#include "theme/pos_theme.h"

#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolTip>

namespace {
constexpr qreal kFieldRadius = 10;
constexpr qreal kFieldBorder = 1;
constexpr qreal kFieldFocusBorder = 1.5;
constexpr int kFieldPadding = 12;
constexpr qreal kCheckRadius = 5;
constexpr qreal kCheckBorder = 1.5;
constexpr qreal kTooltipRadius = 8;
constexpr int kTooltipWakeUpMs = 600;
constexpr int kRegularWeight = 400;
constexpr qreal kDialogContentLineHeight = 1.5;

QPalette kitPalette()
{
    QPalette p;
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        // The disabled group differs only in WindowText, Text, ButtonText and Highlight; the other
        // roles are the same in all three groups.
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, PosColors::surface);
        p.setColor(group, QPalette::WindowText, off ? PosColors::disabled : PosColors::ink);
        p.setColor(group, QPalette::Base, PosColors::white);
        p.setColor(group, QPalette::AlternateBase, QColor::fromRgba(0xFFFBFBFC));
        p.setColor(group, QPalette::Text, off ? PosColors::disabled : PosColors::ink);
        p.setColor(group, QPalette::PlaceholderText, PosColors::faint);
        p.setColor(group, QPalette::Button, PosColors::white);
        p.setColor(group, QPalette::ButtonText, off ? PosColors::disabled : PosColors::ink);
        p.setColor(group, QPalette::BrightText, PosColors::white);
        p.setColor(group, QPalette::Light, PosColors::white);
        p.setColor(group, QPalette::Midlight, PosColors::surfaceAlt);
        p.setColor(group, QPalette::Mid, PosColors::line);
        p.setColor(group, QPalette::Dark, PosColors::lineStrong);
        p.setColor(group, QPalette::Shadow, PosColors::ink);
        p.setColor(group, QPalette::Highlight, off ? PosColors::disabled : PosColors::primary);
        p.setColor(group, QPalette::HighlightedText, PosColors::white);
        p.setColor(group, QPalette::ToolTipBase, PosColors::ink);
        p.setColor(group, QPalette::ToolTipText, PosColors::white);
        p.setColor(group, QPalette::Link, PosColors::info);
        p.setColor(group, QPalette::LinkVisited, PosColors::deal);
    }
    return p;
}

bool isTextField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) != nullptr
        || qobject_cast<const QAbstractSpinBox *>(w) != nullptr
        || qobject_cast<const QTextEdit *>(w) != nullptr
        || qobject_cast<const QPlainTextEdit *>(w) != nullptr;
}

// The field widget a frame belongs to: the frame is drawn for the line edit inside a spin box too.
const QWidget *fieldOwner(const QWidget *w)
{
    // A spin box holds its line edit as a direct child, so one level up is enough. Null comes back
    // as null, which the caller has to check.
    if (w != nullptr && w->parentWidget() != nullptr
        && qobject_cast<const QAbstractSpinBox *>(w->parentWidget()) != nullptr) {
        return w->parentWidget();
    }
    return w;
}
} // namespace

PosTheme buildPosTheme()
{
    PosTheme theme;
    theme.palette = kitPalette();
    theme.font = PosText::body().font();
    theme.fieldFont = PosText::label().withWeight(kRegularWeight).font();
    theme.tooltipFont = PosText::caption().font();
    theme.tooltipPalette = theme.palette;
    return theme;
}

void PosTheme::install() const
{
    // The style goes first, since switching the application style can reset the palette.
    // QApplication takes ownership of it. Tooltips have a font and palette of their own in
    // QToolTip, so they are set separately.
    QApplication::setStyle(new PosStyle);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
    QToolTip::setFont(tooltipFont);
    QToolTip::setPalette(tooltipPalette);
}

PosStyle::PosStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{ }

QPalette PosStyle::standardPalette() const
{
    return kitPalette();
}

void PosStyle::polish(QWidget *widget)
{
    // The base runs first so the settings below come on top of Fusion's. They are made on the
    // widget itself and replace earlier values, so a caller's own font for a framed field has to
    // be set after polishing.
    QProxyStyle::polish(widget);
    if (isTextField(widget) && qobject_cast<QLineEdit *>(widget->parentWidget()) == nullptr) {
        // Frameless line edits, such as the one inside a spin box, get neither this font nor the
        // margins.
        if (qobject_cast<QLineEdit *>(widget) == nullptr
            || qobject_cast<QLineEdit *>(widget)->hasFrame()) {
            widget->setFont(buildPosTheme().fieldFont);
        }
        // The frame width is taken off because the text area already starts inside the frame: with
        // a frame width of 2 the margin is 12 - 2 = 10.
        const int inner = kFieldPadding - pixelMetric(PM_DefaultFrameWidth, nullptr, widget);
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            if (edit->hasFrame()) {
                edit->setTextMargins(inner, inner, inner, inner);
            }
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            plain->document()->setDocumentMargin(inner);
            plain->viewport()->setAutoFillBackground(false); // the rounded frame fills it
        } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
            rich->document()->setDocumentMargin(inner);
            rich->viewport()->setAutoFillBackground(false);
        }
    }
    if (auto *dialog = qobject_cast<QDialog *>(widget)) {
        // Works on a copy of the dialog's palette, so only Window changes and the other roles stay
        // as they were.
        QPalette p = dialog->palette();
        p.setColor(QPalette::Window, PosColors::white);
        dialog->setPalette(p);
    }
    // Message boxes: the main text is the dialog's title, the informative text its content.
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (label->objectName() == QLatin1String("qt_msgbox_label")) {
            label->setFont(PosText::display().font());
        } else if (label->objectName() == QLatin1String("qt_msgbox_informativelabel")) {
            label->setFont(PosText::label().withWeight(kRegularWeight).font());
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, PosColors::muted);
            label->setPalette(p);
            // The line height is set through HTML, here 150%. Switching the format to RichText
            // also marks the label as done, so a second polish does not wrap the text again; a
            // label that was RichText from the start keeps its text.
            if (label->textFormat() != Qt::RichText) {
                label->setTextFormat(Qt::RichText);
                // Escaping shows markup characters literally. The text is filled in last, so a %1
                // inside it is not taken for a placeholder.
                label->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                                   .arg(kDialogContentLineHeight * 100)
                                   .arg(label->text().toHtmlEscaped()));
            }
        }
    }
}

void PosStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
    QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
    case PE_FrameLineEdit: {
        // A line width of 0 is how QLineEdit reports that its frame is turned off.
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
            frame != nullptr && frame->lineWidth <= 0 && element == PE_PanelLineEdit
            && qobject_cast<const QLineEdit *>(widget) != nullptr) {
            return; // a frameless field sits inside a box of its own (the search field)
        }
        const QWidget *owner = fieldOwner(widget);
        if (owner != widget && element == PE_PanelLineEdit) {
            return; // the spin box draws the one frame
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Changing a dynamic property does not repaint a widget by itself, so whoever sets it also
        // has to trigger an update.
        const bool error = owner != nullptr && owner->property(errorProperty).toBool();
        const bool focused = (option->state & State_HasFocus) != 0;
        // Error wins over focus: a focused field with an error keeps the thin border, in the
        // danger colour.
        const qreal width = focused && !error ? kFieldFocusBorder : kFieldBorder;
        const QColor border
            = error ? PosColors::danger : (focused ? PosColors::primary : PosColors::lineStrong);
        // A pen is centred on its path, so the box shrinks by half the width, 0.75 for the focus
        // border, to keep the stroke inside the rect.
        const QRectF box
            = QRectF(option->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter->setBrush(element == PE_PanelLineEdit ? QBrush(PosColors::white) : Qt::NoBrush);
        painter->setPen(QPen(border, width));
        painter->drawRoundedRect(box, kFieldRadius, kFieldRadius);
        painter->restore();
        return;
    }
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool on = (option->state & State_On) != 0;
        // Here off means disabled, not unchecked; an unchecked box is drawn the same either way.
        const bool off = (option->state & State_Enabled) == 0;
        const QRectF box = QRectF(option->rect)
                               .adjusted(kCheckBorder / 2, kCheckBorder / 2, -kCheckBorder / 2,
                                   -kCheckBorder / 2);
        const QColor fill
            = on ? (off ? PosColors::disabled : PosColors::primary) : PosColors::white;
        painter->setBrush(fill);
        painter->setPen(on ? QPen(fill, kCheckBorder) : QPen(PosColors::lineStrong, kCheckBorder));
        painter->drawRoundedRect(box, kCheckRadius, kCheckRadius);
        if (on) {
            QPainterPath tick;
            // The tick uses fractions of the box, so it scales with the indicator. For an 18 pixel
            // indicator the box is 16.5 wide and the first point lies 3.96 from its left edge.
            tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.70);
            tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(PosColors::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(tick);
        }
        painter->restore();
        return;
    }
    case PE_PanelTipLabel: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(PosColors::ink);
        // There is no pen, so no inset is needed. The radius has to match the mask in styleHint,
        // which cuts the tooltip window's corners.
        painter->drawRoundedRect(QRectF(option->rect), kTooltipRadius, kTooltipRadius);
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void PosStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
    const QWidget *widget) const
{
    if (element == CE_ShapedFrame) {
        // Multi-line text fields get the same rounded field frame as single-line ones.
        if (qobject_cast<const QTextEdit *>(widget) != nullptr
            || qobject_cast<const QPlainTextEdit *>(widget) != nullptr) {
            // The option is const, so focus is added to a copy. The copy is a plain QStyleOption,
            // so the cast to a frame option in drawPrimitive gives null.
            QStyleOption field = *option;
            if (widget->hasFocus()) {
                field.state |= State_HasFocus;
            }
            drawPrimitive(PE_PanelLineEdit, &field, painter, widget);
            return;
        }
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
            if (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine) {
                const QRect r = option->rect;
                // The line is one pixel thick through the middle, whatever the frame's own line
                // width: in a rect 9 high starting at 0 it lies at y 4.
                const QRect line = frame->frameShape == QFrame::HLine
                    ? QRect(r.left(), r.center().y(), r.width(), 1)
                    : QRect(r.center().x(), r.top(), 1, r.height());
                painter->fillRect(line, PosColors::surfaceAlt);
                return;
            }
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int PosStyle::pixelMetric(
    PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ToolTipLabelFrameWidth:
        return 6;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return 18;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int PosStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
    QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return kTooltipWakeUpMs;
    case SH_ToolTipLabel_Opacity:
        return 255;
    case SH_ToolTip_Mask:
        // The region goes into the caller's object, and 1 says it is filled; without a mask object
        // or an option the answer is 0. The outline is rounded to whole pixels, since a QRegion
        // has no partial coverage.
        if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData); mask && option) {
            QPainterPath path;
            path.addRoundedRect(QRectF(option->rect), kTooltipRadius, kTooltipRadius);
            mask->region = QRegion(path.toFillPolygon().toPolygon());
            return 1;
        }
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
