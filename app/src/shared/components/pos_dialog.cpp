/*
 * Shows a dialog card over a dimmed window and hands its answer to a waiting coroutine.
 * pos_dialog::show puts a PosDialogRoute over the context's window, fills it with the builder's
 * view and waits for finished. The route emits that signal once, from close or, if it was not
 * closed, from its destructor. PosDialogShell is the card with title, body and actions, and
 * PosDialog is a shell with preset insets. Route and shell both watch the window so that size and
 * position follow its resizes.
 */
#include "shared/components/pos_dialog.h"
#include "utils/completion_signal.h"

#include "shared/components/design/pos_icon_button.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr qreal kTitleSize = 17;
constexpr int kDialogCloseSide = 36;
constexpr int kActionGap = 10;
constexpr int kSectionGap = 16;

} // namespace

PosDialogShell::PosDialogShell(PosDialogShellInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("pos-dialog-frame"));
    const QMarginsF &in = m_inputs.insets;
    auto *column = new QVBoxLayout(this);
    // The column has no side margins; each row sets its own left and right insets. That is what
    // lets a flush body reach the card's edges.
    column->setContentsMargins(0, qRound(in.top()), 0, qRound(in.bottom()));
    column->setSpacing(kSectionGap);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(qRound(in.left()), 0, qRound(in.right()), 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = posStyledLabel(m_inputs.title, PosText::display().withSize(kTitleSize), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(title);
    if (!m_inputs.subtitle.isEmpty()) {
        auto *subtitle = posStyledLabel(m_inputs.subtitle, PosText::caption(), this);
        subtitle->setObjectName(QStringLiteral("dialogSubtitle"));
        // A long hint wraps under the title rather than being cut at the dialog's edge.
        subtitle->setWordWrap(true);
        titles->addWidget(subtitle);
    }
    titleRow->addLayout(titles, 1);
    if (m_inputs.onClose) {
        m_close = new PosIconButton(PosIcon::close, tr("Close"), kDialogCloseSide, 20, this);
        m_close->setObjectName(QStringLiteral("dialogClose"));
        connect(m_close, &PosPressable::clicked, this,
            [this] { view_rebuild::callCopy(m_inputs.onClose); });
        titleRow->addWidget(m_close, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);

    if (m_inputs.body != nullptr) {
        auto *bodyRow = new QHBoxLayout;
        // Inset like the title and the actions, unless the body draws to the card's edges.
        if (m_inputs.flushBody) {
            bodyRow->setContentsMargins(0, 0, 0, 0);
        } else {
            bodyRow->setContentsMargins(qRound(in.left()), 0, qRound(in.right()), 0);
        }
        m_inputs.body->setParent(this);
        // A minimum height of 0 counts as not set, and the layout would then hold the body to its
        // minimum size hint. A value of 1 overrides the hint, so the body can shrink when fitTo
        // limits the card's height. A larger minimum set by the caller is kept.
        m_inputs.body->setMinimumHeight(std::max(1, m_inputs.body->minimumHeight()));
        bodyRow->addWidget(m_inputs.body);
        column->addLayout(bodyRow, 1);
    }
    if (!m_inputs.actions.isEmpty()) {
        auto *actionRow = new QHBoxLayout;
        actionRow->setContentsMargins(qRound(in.left()), 0, qRound(in.right()), 0);
        actionRow->setSpacing(kActionGap);
        actionRow->addStretch(1);
        for (QWidget *action : std::as_const(m_inputs.actions)) {
            action->setParent(this);
            actionRow->addWidget(action);
        }
        column->addLayout(actionRow);
    }
    setFixedWidth(static_cast<int>(std::lround(m_inputs.width)));
}

// Starts from the requested width on every call, not from the current one, so a card narrowed by a
// small window grows back when the window does. The height gets only an upper limit.
void PosDialogShell::fitTo(const QSize &window)
{
    const qreal maxWidth = kWindowShare * window.width();
    setFixedWidth(static_cast<int>(std::floor(std::min(m_inputs.width, maxWidth))));
    setMaximumHeight(static_cast<int>(std::floor(kWindowShare * window.height())));
}

void PosDialogShell::showEvent(QShowEvent *event)
{
    // The shell may be shown under another window than before, so the filter moves along with it.
    // A shell that is its own window gets neither filter nor fitting, as it would be limited by
    // its own size.
    if (window() != m_window) {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
        m_window = window();
        if (m_window != this) {
            m_window->installEventFilter(this);
        }
    }
    if (m_window != this) {
        fitTo(m_window->size());
    }
    QWidget::showEvent(event);
}

bool PosDialogShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        fitTo(m_window->size());
    }
    return QWidget::eventFilter(watched, event);
}

void PosDialogShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PosColors::white);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

PosDialogRoute::PosDialogRoute(QWidget *window, bool dismissible)
    : QWidget(window)
    , m_dismissible(dismissible)
{
    setObjectName(QStringLiteral("posDialogBarrier"));
    // The route is a child of the window and is not in a layout, so it has to follow the window's
    // size through this filter.
    window->installEventFilter(this);
    setGeometry(window->rect());
}

PosDialogRoute::~PosDialogRoute()
{
    // A dialog torn down with its window still answers its caller.
    if (!m_done) {
        m_done = true;
        emit finished(std::nullopt);
    }
}

void PosDialogRoute::setView(QWidget *view)
{
    m_view = view;
    if (m_view != nullptr) {
        m_view->setParent(this);
        // A view whose content grows or shrinks (a status line appearing) is laid out again.
        m_view->installEventFilter(this);
        m_view->show();
    }
    place();
}

void PosDialogRoute::setBottomSheet(qreal maxWidth, qreal heightShare)
{
    m_sheet = std::make_pair(maxWidth, heightShare);
    place();
}

void PosDialogRoute::setBarrierOpacity(qreal opacity)
{
    m_barrierOpacity = opacity;
    update();
}

void PosDialogRoute::close(std::optional<QVariant> value)
{
    if (m_done) {
        return;
    }
    // Set before the signal, so that a close called from a finished handler returns at once and
    // the destructor does not answer a second time.
    m_done = true;
    hide();
    emit finished(std::move(value));
    // Deferred because close can run inside an event of this very object, as it does from
    // mousePressEvent.
    deleteLater();
}

void PosDialogRoute::place()
{
    if (m_view == nullptr) {
        return;
    }
    // A sheet is centred at the bottom edge and as high as its content, up to the given share. For
    // setBottomSheet(600, 0.9) on a route of 1000 x 800 with a content height of 500, the limit is
    // 720 and the sheet lands at x 200, y 300.
    if (m_sheet) {
        const int w = static_cast<int>(std::min(m_sheet->first, static_cast<qreal>(width())));
        const int maxH = static_cast<int>(m_sheet->second * height());
        m_view->setFixedWidth(w);
        const int h = std::min(
            maxH, std::max(m_view->sizeHint().height(), m_view->minimumSizeHint().height()));
        m_view->setGeometry((width() - w) / 2, height() - h, w, h);
        return;
    }
    // The shell needs its limits before adjustSize, which picks a size within them. Other views
    // are just bounded by the route's size afterwards.
    if (auto *shell = qobject_cast<PosDialogShell *>(m_view)) {
        shell->fitTo(size());
    }
    m_view->adjustSize();
    const QSize s = m_view->size().boundedTo(size());
    m_view->setGeometry(
        (width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void PosDialogRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor barrier = PosColors::ink;
    barrier.setAlphaF(m_barrierOpacity);
    p.fillRect(rect(), barrier);
}

void PosDialogRoute::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the barrier takes every tap
    // A press that the view leaves unhandled is passed on to this parent, so the position is
    // checked to keep a tap on the card's blank area from closing the dialog.
    const bool outside
        = m_view == nullptr || !m_view->geometry().contains(event->position().toPoint());
    if (m_dismissible && outside) {
        close();
    }
}

bool PosDialogRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == m_view && event->type() == QEvent::LayoutRequest) {
        // After the view has laid itself out, so that its size hint is the new one.
        QMetaObject::invokeMethod(this, &PosDialogRoute::place, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

namespace pos_dialog {
// The builder receives the route so that the view's controls can call close with a value. An empty
// result stands for a dialog closed without a value, one destroyed with its window, or a missing
// context or builder.
QCoro::Task<std::optional<QVariant>> show(
    QWidget *context, std::function<QWidget *(PosDialogRoute *)> builder, bool dismissible)
{
    if (context == nullptr || !builder) {
        co_return std::nullopt;
    }
    auto *route = new PosDialogRoute(context->window(), dismissible);
    route->setView(builder(route));
    route->show();
    route->raise();
    if (route->view() != nullptr) {
        route->view()->setFocus();
    }
    // The answer is awaited on an object of this frame, not on the route: the route may be
    // destroyed with its window while open, and an await on a destroyed object never resumes.
    CompletionSignal answered;
    std::optional<QVariant> result;
    QObject::connect(route, &PosDialogRoute::finished, &answered,
        [&answered, &result](std::optional<QVariant> value) {
            // Stored before finish, which lets the await below go on and return result.
            result = std::move(value);
            answered.finish();
        });
    co_await qCoro(&answered, &CompletionSignal::done);
    co_return result;
}
} // namespace pos_dialog

PosDialogButton::PosDialogButton(
    bool primary, const QString &label, std::function<void()> onPressed, QWidget *parent)
    : PosButton(
        label, primary ? PosButtonKind::primary : PosButtonKind::outline, PosButtonSize::lg, parent)
{
    // A button without an action stays visible but disabled.
    if (onPressed) {
        connect(this, &PosPressable::clicked, this, std::move(onPressed));
    } else {
        setEnabled(false);
    }
}

// Takes 150 off the maximum and does not go below 120: 600 gives 450, while 200 would leave 50 and
// gives 120. Without a maximum the content keeps its own height.
std::optional<qreal> PosDialog::contentHeightFor(std::optional<qreal> maxHeight)
{
    if (!maxHeight) {
        return std::nullopt;
    }
    return std::max<qreal>(*maxHeight - 150, 120);
}

PosDialog::PosDialog(const QString &title, QWidget *content, std::optional<qreal> maxWidth,
    std::optional<qreal> maxHeight, QList<QWidget *> actions, QWidget *parent)
    : PosDialogShell(
        [&] {
            // The lambda runs before the base constructor, so the content already has its fixed
            // height when the shell reads the body's minimum height.
            if (const auto h = contentHeightFor(maxHeight); h && content != nullptr) {
                content->setFixedHeight(static_cast<int>(std::lround(*h)));
            }
            PosDialogShellInputs in;
            in.title = title;
            in.body = content;
            in.actions = std::move(actions);
            in.width = maxWidth.value_or(kUnboundedWidth);
            in.insets = QMarginsF(24, 24, 24, 24);
            return in;
        }(),
        parent)
{ }
