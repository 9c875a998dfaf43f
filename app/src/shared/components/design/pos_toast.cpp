/*
 * Builds a small message widget from a text and a kind, and lets a host object show it over the
 * bottom edge of a surface widget. The static helpers look up the host from a context widget,
 * build the toast and pass it on; the host then makes it a child of the surface, places it, shows
 * it and starts one single-shot timer. A timeout and a press of the close control both end in
 * dismiss(). Showing a second toast retires the first and restarts the timer, so the two never
 * share the surface. Measuring and painting use the same padding constants and text style, which
 * keeps the computed height right for the painted text.
 */
#include "shared/components/design/pos_toast.h"

#include "shared/components/design/pos_pressable.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {
constexpr qreal kToastRadius = 10;
constexpr qreal kToastIcon = 18;
constexpr qreal kIconGap = 10;
constexpr qreal kPadLeft = 16;
constexpr qreal kPadRight = 6;
constexpr qreal kPadV = 14;
// With 14 px of padding above and below, a text up to 20 px high gives this height; a taller one
// makes the toast grow.
constexpr qreal kMinHeight = 48;
constexpr qreal kButtonHeight = 36;
constexpr qreal kCloseSide = 36;
constexpr qreal kCloseIcon = 18;
constexpr qreal kActionPadding = 10;
constexpr qreal kBottomMargin = 10;
constexpr qreal kSideMargin = 15;

PosTextStyle messageStyle()
{
    return PosText::body().withWeight(500);
}
PosTextStyle actionStyle()
{
    return PosText::label().withWeight(600);
}
} // namespace

// The toast's action and close controls: text or an icon in the toast's colour.
class PosToastTextButton : public PosPressable
{
public:
    PosToastTextButton(
        const QString &text, std::optional<PosIcon> icon, QColor colour, QWidget *parent)
        : PosPressable(parent)
        , m_text(text)
        , m_icon(icon)
        , m_colour(std::move(colour))
    {
        // For an icon button the text serves only as the accessible name and is not painted.
        setAccessibleName(text);
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override
    {
        if (m_icon) {
            return QSize(static_cast<int>(kCloseSide), static_cast<int>(kCloseSide));
        }
        // The width is rounded up so the label is not cut: a text of 50.3 px gives 70.3 and so 71.
        const qreal w = pos_paint::textWidth(actionStyle(), m_text) + 2 * kActionPadding;
        return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(kButtonHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        if (m_icon) {
            pos_paint::drawIcon(p, *m_icon, box.center(), kCloseIcon, m_colour);
        } else {
            pos_paint::drawText(p, actionStyle(), box, m_text, Qt::AlignCenter, 1, m_colour);
        }
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        paintPressFeedback(p, shape, m_colour);
    }

private:
    QString m_text;
    std::optional<PosIcon> m_icon;
    QColor m_colour;
};

PosToastLook posToastLook(PosToastKind kind)
{
    switch (kind) {
    case PosToastKind::success:
        return { PosColors::primarySoft, PosColors::primaryDark, PosIcon::check,
            PosColors::primaryLine };
    case PosToastKind::error:
        return { PosColors::dangerSoft, PosColors::dangerDark, PosIcon::errorCircle,
            PosColors::dangerLine };
    case PosToastKind::info:
        // Info has no border, so paintEvent skips its outline step.
        return { PosColors::ink, PosColors::white, PosIcon::infoOutline, std::nullopt };
    case PosToastKind::warning:
        return { PosColors::warningSoft, PosColors::warning, PosIcon::errorCircle,
            PosColors::warningLine };
    }
    // Reached only by a value outside the enumerators, which then looks like info.
    return { PosColors::ink, PosColors::white, PosIcon::infoOutline, std::nullopt };
}

PosToast::PosToast(const QString &message, PosToastKind kind, const QString &actionLabel,
    std::function<void()> onAction)
    : m_message(message)
    , m_kind(kind)
    , m_onAction(std::move(onAction))
{
    const PosToastLook look = posToastLook(kind);
    setObjectName(QStringLiteral("posToast"));
    setAccessibleName(message);
    if (!actionLabel.isEmpty()) {
        m_action = new PosToastTextButton(actionLabel, std::nullopt, look.foreground, this);
        m_action->setObjectName(QStringLiteral("toastAction"));
        // A press only runs the callback; nothing here dismisses the toast, so it stays until its
        // time ends, it is closed or another one replaces it.
        connect(m_action, &PosPressable::clicked, this, [this] {
            if (m_onAction) {
                m_onAction();
            }
        });
    }
    m_close = new PosToastTextButton(tr("Close"), PosIcon::close, look.foreground, this);
    m_close->setObjectName(QStringLiteral("toastClose"));
    connect(m_close, &PosPressable::clicked, this, &PosToast::closeRequested);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // This comes after both controls are created, because heightForWidth subtracts their widths
    // from the room for the message.
    resize(static_cast<int>(kWidth), heightForWidth(static_cast<int>(kWidth)));
}

void PosToast::show(const QWidget *context, const QString &message, PosToastKind kind,
    const QString &actionLabel, std::function<void()> onAction)
{
    PosToastHost *host = PosToastHost::of(context);
    // Without a host no toast is built and the callback is dropped without being called.
    if (host == nullptr) {
        return;
    }
    host->show(build(message, kind, actionLabel, std::move(onAction)));
}

void PosToast::showFor(const QWidget *context, const QString &message, PosToastKind kind,
    std::chrono::milliseconds shownFor)
{
    PosToastHost *host = PosToastHost::of(context);
    if (host == nullptr) {
        return;
    }
    std::unique_ptr<PosToast> toast = build(message, kind);
    // Set before the toast is handed over, since the host reads it once, when it starts the timer.
    toast->m_shownFor = shownFor;
    host->show(std::move(toast));
}

void PosToast::success(const QWidget *context, const QString &message)
{
    show(context, message, PosToastKind::success);
}

void PosToast::error(const QWidget *context, const QString &message, const QString &actionLabel,
    std::function<void()> onAction)
{
    show(context, message, PosToastKind::error, actionLabel, std::move(onAction));
}

std::unique_ptr<PosToast> PosToast::build(const QString &message, PosToastKind kind,
    const QString &actionLabel, std::function<void()> onAction)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PosToast>(new PosToast(message, kind, actionLabel, std::move(onAction)));
}

qreal PosToast::messageWidth(qreal width) const
{
    qreal controls = m_close->width();
    if (m_action != nullptr) {
        controls += m_action->width();
    }
    // At 420 px without an action the message gets 420 - 16 - 18 - 10 - 36 - 6 = 334 px; a 60 px
    // action leaves 274. A very narrow toast gives 0, not a negative width.
    return std::max<qreal>(0, width - kPadLeft - kToastIcon - kIconGap - controls - kPadRight);
}

int PosToast::heightForWidth(int width) const
{
    // Style, width and limit must match the drawText call in paintEvent, or the height would not
    // fit the wrapped text.
    const qreal text
        = pos_paint::textHeight(messageStyle(), m_message, messageWidth(width), 0x7fff);
    return static_cast<int>(std::ceil(std::max(kMinHeight, text + 2 * kPadV)));
}

QSize PosToast::sizeHint() const
{
    return QSize(static_cast<int>(kWidth), heightForWidth(static_cast<int>(kWidth)));
}

void PosToast::resizeEvent(QResizeEvent *event)
{
    placeChildren();
    QWidget::resizeEvent(event);
}

void PosToast::placeChildren()
{
    const int cy = height() / 2;
    // The controls are laid out from the right edge: at 420 px the close control covers 378 to 414
    // and the action ends at 378.
    int right = width() - static_cast<int>(kPadRight);
    m_close->move(right - m_close->width(), cy - m_close->height() / 2);
    right -= m_close->width();
    if (m_action != nullptr) {
        m_action->move(right - m_action->width(), cy - m_action->height() / 2);
    }
}

void PosToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PosToastLook look = posToastLook(m_kind);
    const QRectF box = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(box, kToastRadius, kToastRadius);
    if (look.border) {
        p.setPen(QPen(*look.border, 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel of inset keeps the 1 px line inside the widget, and the radius shrinks by
        // the same amount to stay parallel to the edge.
        p.drawRoundedRect(
            box.adjusted(0.5, 0.5, -0.5, -0.5), kToastRadius - 0.5, kToastRadius - 0.5);
    }
    const qreal cy = box.center().y();
    pos_paint::drawIcon(
        p, look.icon, QPointF(kPadLeft + kToastIcon / 2, cy), kToastIcon, look.foreground);
    const qreal x = kPadLeft + kToastIcon + kIconGap;
    pos_paint::drawText(p, messageStyle(),
        QRectF(x, kPadV, messageWidth(width()), height() - 2 * kPadV), m_message,
        Qt::AlignLeft | Qt::AlignVCenter, 0x7fff, look.foreground);
}

PosToastHost::PosToastHost(QWidget *surface, Options options)
    : QObject(surface)
    , m_surface(surface)
    , m_options(options)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("posToastHost"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PosToastHost::dismiss);
    // The surface must not be null: it is used here and in place() without a check. The filter
    // lets the host follow its size changes.
    m_surface->installEventFilter(this);
}

PosToastHost::~PosToastHost()
{
    m_timer->stop();
}

PosToastHost *PosToastHost::of(const QWidget *context)
{
    // Only direct children count at each step, so the nearest ancestor's host wins over one deeper
    // in another branch.
    for (const QWidget *w = context; w != nullptr; w = w->parentWidget()) {
        if (auto *host = w->findChild<PosToastHost *>(QString(), Qt::FindDirectChildrenOnly)) {
            return host;
        }
    }
    // A dialog lies beside the screens, on their window: it uses the host the window holds.
    if (context != nullptr) {
        return context->window()->findChild<PosToastHost *>();
    }
    return nullptr;
}

std::chrono::milliseconds PosToastHost::durationFor(PosToastKind kind) const
{
    switch (kind) {
    case PosToastKind::success:
        return m_options.successDuration;
    case PosToastKind::error:
        return m_options.errorDuration;
    case PosToastKind::info:
        return m_options.infoDuration;
    case PosToastKind::warning:
        return m_options.warningDuration;
    }
    return m_options.infoDuration;
}

void PosToastHost::show(std::unique_ptr<PosToast> toast)
{
    if (!toast) {
        return;
    }
    // The old toast is deleted later, not at once, because this call may come from its own
    // action's callback, while its button is still handling the press.
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
    }
    PosToast *shown = toast.release();
    m_current = shown;
    // From here the surface owns the toast. Changing the parent also hides a widget, hence the
    // explicit setVisible below.
    shown->setParent(m_surface);
    connect(shown, &PosToast::closeRequested, this, [this, shown] {
        // A replaced toast lives on until its deferred deletion; the check stops a late close
        // request from it dismissing its successor.
        if (m_current == shown) {
            dismiss();
        }
    });
    place();
    shown->setVisible(true);
    shown->raise();
    // Starting a running timer restarts it, so the new toast gets its full time and not the rest
    // of the old one's.
    m_timer->start(shown->shownFor().value_or(durationFor(shown->kind())));
    emit currentChanged(shown);
}

void PosToastHost::dismiss()
{
    m_timer->stop();
    // With nothing on screen there is no signal either, so repeated calls do no harm.
    if (!m_current) {
        return;
    }
    m_current->hide();
    m_current->deleteLater();
    // Cleared before the signal, so that a slot sees no current toast and can show a new one
    // without it being forgotten here.
    m_current = nullptr;
    emit currentChanged(nullptr);
}

void PosToastHost::place()
{
    if (!m_current) {
        return;
    }
    // A surface 800 px wide gives the full 420 at x = 190; one 360 px wide gives 330 at x = 15.
    // Below 30 px the width is 0.
    const qreal room = m_surface->width() - 2 * kSideMargin;
    const int w = static_cast<int>(std::min(PosToast::kWidth, std::max<qreal>(room, 0)));
    // The height depends on the final width, since a narrower toast wraps its message over more
    // lines.
    const int h = m_current->heightForWidth(w);
    m_current->setGeometry((m_surface->width() - w) / 2,
        m_surface->height() - static_cast<int>(kBottomMargin) - h, w, h);
}

bool PosToastHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_surface && event->type() == QEvent::Resize) {
        place();
    }
    // The event is only observed; the surface still handles its own resize.
    return QObject::eventFilter(watched, event);
}
