/*
 * Builds the bar as one row of small text and mark widgets from a layout and a model. setContent()
 * stores both and rebuild() then replaces the whole row, so no child is updated in place. The
 * offline state selects a shorter row and the danger colours, and paintEvent() reads the same
 * state for the background.
 */
#include "shared/components/design/pos_status_bar_view.h"

#include "shared/components/design/pos_accessible.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

const QColor kReconnectingAmber = QColor::fromRgba(0xFFD9A800);
constexpr qreal kDotSize = 8;
constexpr qreal kIconSize = 13;

// One line of text, elided on the right when it gets less width than it needs.
class StatusText : public QWidget, public PosAccessibleInfo
{
public:
    StatusText(const QString &name, const QString &text, PosTextStyle style, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_style(std::move(style))
    {
        // The accessible name holds the full text, so it stays complete when the painted text is
        // cut.
        setObjectName(name);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // The extra pixel guards against rounding, so a text given its hinted width is not cut.
        return QSize(qCeil(pos_paint::textWidth(m_style, m_text)) + 1, qCeil(m_style.lineHeight()));
    }
    // The zero minimum width lets the row squeeze a text; with the full width as minimum it could
    // not be shortened.
    QSize minimumSizeHint() const override { return QSize(0, qCeil(m_style.lineHeight())); }
    QAccessible::Role posAccessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        pos_paint::drawText(p, m_style, rect(), m_text);
    }

private:
    QString m_text;
    PosTextStyle m_style;
};

// Paints the icon when there is one and a filled dot otherwise, in a fixed square of the size
// rounded up.
class StatusMark : public QWidget
{
public:
    StatusMark(const QString &name, std::optional<PosIcon> icon, QColor colour, qreal size,
        QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_colour(std::move(colour))
        , m_size(size)
    {
        setObjectName(name);
        setFixedSize(qCeil(size), qCeil(size));
    }
    const QColor &colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_icon) {
            pos_paint::drawIcon(p, *m_icon, QRectF(rect()).center(), m_size, m_colour);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(0, 0, m_size, m_size));
    }

private:
    std::optional<PosIcon> m_icon;
    QColor m_colour;
    qreal m_size;
};

} // namespace

PosStatusBarView::PosStatusBarView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("posStatusBar"));
    // With the width ignored, long texts do not widen the window that holds the bar.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Gives the bar a row before the first setContent(). The default model has no online value, so
    // it reads "Reconnecting…".
    rebuild();
}

bool PosStatusBarView::isCompact(const PosLayout &layout)
{
    return layout.tier() == PosTier::compact || layout.isShort();
}

QString PosStatusBarView::connectionText(const PosStatusBarModel &model, bool compact)
{
    const QString sep = QStringLiteral(" · ");
    // An empty value means reconnecting and must be ruled out first, since the code below
    // dereferences it. Offline with a wait of "2m 05s" gives "Offline · 2m 05s" when compact; the
    // wider form adds the warning about orders.
    if (!model.online) {
        return model.waited ? QStringLiteral("Reconnecting") + sep + *model.waited
                            : QStringLiteral("Reconnecting…");
    }
    if (*model.online) {
        return QStringLiteral("Online");
    }
    QString text = QStringLiteral("Offline");
    if (model.waited) {
        text += sep + *model.waited;
    }
    if (!compact) {
        text += sep + QStringLiteral("orders won't sync");
    }
    return text;
}

void PosStatusBarView::setContent(const PosLayout &layout, const PosStatusBarModel &model)
{
    m_layout = layout;
    m_model = model;
    rebuild();
}

void PosStatusBarView::rebuild()
{
    const bool compact = isCompact(m_layout);
    const bool offline = isOffline();
    setFixedHeight(qRound(m_layout.statusBarHeight()));

    // Has to come before the new layout is created, because Qt refuses a second layout on a widget
    // that still has one.
    view_rebuild::retireChildren(this);

    const QColor textColour = offline ? PosColors::dangerDark : PosColors::muted;
    const PosTextStyle text = PosText::caption().withSize(compact ? 11 : 12).withColor(textColour);
    const PosTextStyle clock
        = text.withWeight(600).withColor(offline ? PosColors::dangerDark : PosColors::ink);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(compact ? 8 : 12, 0, compact ? 8 : 12, 0);
    row->setSpacing(compact ? 8 : 12);

    const QColor dot = !m_model.online ? kReconnectingAmber
        : *m_model.online              ? PosColors::primary
                                       : PosColors::danger;
    // An inner layout keeps the dot 6 from its text, whatever the spacing between the row's items
    // (8 or 12).
    auto *state = new QHBoxLayout;
    state->setSpacing(6);
    state->addWidget(
        new StatusMark(QStringLiteral("statusBarDot"), std::nullopt, dot, kDotSize, this));
    state->addWidget(new StatusText(
        QStringLiteral("statusBarConnection"), connectionText(m_model, compact), text, this));
    row->addLayout(state);

    const QString place = compact ? m_model.placeTextCompact : m_model.placeText;
    // Offline, the row ends here: server answer, user, order and version are left out. The stretch
    // directly after the connection text pushes place and clock to the right edge.
    if (offline) {
        row->addStretch(1);
        row->addWidget(new StatusText(QStringLiteral("statusBarPlace"), place, text, this));
        row->addWidget(
            new StatusText(QStringLiteral("statusBarClock"), m_model.clockText, clock, this));
        update();
        return;
    }
    // The server answer appears only when it is bad and the bar is not compact.
    if (!compact && !m_model.apiOk) {
        row->addWidget(new StatusText(QStringLiteral("statusBarApi"), m_model.apiText,
            text.withWeight(600).withColor(PosColors::dangerDark), this));
    }
    row->addWidget(new StatusText(QStringLiteral("statusBarPlace"), place, text, this));
    if (!m_model.userName.isEmpty()) {
        auto *user = new QHBoxLayout;
        user->setSpacing(4);
        user->addWidget(new StatusMark(
            QStringLiteral("statusBarUserIcon"), PosIcon::person, textColour, kIconSize, this));
        user->addWidget(
            new StatusText(QStringLiteral("statusBarUser"), m_model.userName, text, this));
        row->addLayout(user);
    }
    // Everything added so far stays on the left; order, version and clock go to the right.
    row->addStretch(1);
    row->addWidget(new StatusText(QStringLiteral("statusBarOrder"), m_model.orderText, text, this));
    if (m_model.versionText) {
        row->addWidget(
            new StatusText(QStringLiteral("statusBarVersion"), *m_model.versionText, text, this));
    }
    row->addWidget(
        new StatusText(QStringLiteral("statusBarClock"), m_model.clockText, clock, this));
    // The background depends on the offline state too, so the bar itself needs a repaint besides
    // its new children.
    update();
}

void PosStatusBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool offline = isOffline();
    p.fillRect(rect(), offline ? PosColors::dangerSoft : PosColors::white);
    // Drawn after the fill, which would otherwise cover this one pixel line along the top edge.
    p.fillRect(QRect(0, 0, width(), 1), offline ? PosColors::dangerLine : PosColors::line);
}
