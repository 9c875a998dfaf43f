/*
 * Builds the breadcrumb row of the menu panels, plus a divider and a body layout helper. The strip
 * lays its crumbs out once, in its constructor, and offers no method to change them, so a new
 * trail needs a new strip. A separator goes before each crumb but the first. A crumb with an
 * action becomes a button, one without becomes text.
 */
#include "shared/components/menu/menu_crumb_strip.h"

#include "shared/components/menu/menu_button.h"
#include "shared/components/menu/menu_glyphs.h"
#include "shared/components/menu/menu_text.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// The "›" or chevron between two crumbs.
class CrumbSeparator : public QWidget
{
public:
    CrumbSeparator(bool chevron, qreal height, QWidget *parent)
        : QWidget(parent)
        , m_chevron(chevron)
    {
        // The chevron is drawn at size 14 and gets 16 pixels of width, the "›" gets 14. A
        // fractional height is cut to whole pixels.
        setFixedSize(chevron ? 16 : 14, int(height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_chevron) {
            menu_glyph::draw(
                p, menu_glyph::chevronRight, QRectF(rect()).center(), 14, PosColors::faint);
        } else {
            pos_paint::drawText(p, PosText::label(), QRectF(rect()), QStringLiteral("›"),
                Qt::AlignCenter, 1, PosColors::faint);
        }
    }

private:
    bool m_chevron;
};

} // namespace

MenuCrumbStrip::MenuCrumbStrip(
    const QList<PosCrumb> &crumbs, const CrumbStyle &style, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("crumbStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(int(style.height));
    setWidgetResizable(true);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    for (int i = 0; i < crumbs.size(); ++i) {
        const PosCrumb &crumb = crumbs.at(i);
        if (i > 0) {
            line->addWidget(new CrumbSeparator(style.chevronSeparators, style.height, row));
        }
        // 0 stands for no glyph, as in menu_glyph::of.
        const char16_t glyph = i == 0 && style.homeIconFirst ? menu_glyph::home : 0;
        if (crumb.action) {
            auto *chip = new MenuButton(glyph, crumb.label, style.height - 2, crumb.action, row);
            MenuButton::Look look;
            look.fill
                = i == 0 && style.firstChipFilled ? PosColors::surfaceAlt : QColor(Qt::transparent);
            look.border = Qt::transparent;
            look.borderWidth = 0;
            look.radius = 8;
            look.foreground = PosColors::muted;
            look.style = style.style;
            chip->setLook(look);
            chip->setObjectName(QStringLiteral("crumb"));
            line->addWidget(chip);
        } else {
            auto *text = new MenuText(crumb.label,
                style.style.withWeight(style.currentWeight).withColor(PosColors::ink), 1, row);
            text->setObjectName(QStringLiteral("crumb"));
            // MenuText has a minimum width of 0, so without this the layout could squeeze the
            // crumb to nothing. A text 90 pixels wide keeps all 90; one of 400 may shrink to 240.
            text->setMinimumWidth(std::min(text->sizeHint().width(), 240));
            line->addWidget(text);
        }
    }
    // Takes the spare width, so the crumbs of a short trail stay packed together.
    line->addStretch(1);
    setWidget(row);
    viewport()->setAutoFillBackground(false);
    // Set again because QScrollArea::setWidget turns the widget's autoFillBackground on.
    row->setAutoFillBackground(false);
}

// The line is a filled background, not a frame, so it needs both autoFillBackground and the
// palette colour. Only its thickness is fixed; the layout decides the length.
QWidget *menuDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, PosColors::line);
    line->setPalette(palette);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

// The panel must already have a layout, as the body is added to it. The content's stretch of 1
// hands it the spare width.
QWidget *menuBody(QWidget *panel, QWidget *rail, QWidget *content)
{
    auto *body = new QWidget(panel);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(rail);
    row->addWidget(menuDivider(Qt::Vertical, body));
    row->addWidget(content, 1);
    panel->layout()->addWidget(body);
    return body;
}
