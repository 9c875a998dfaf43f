/*
 * Covers its parent with a full-size notice while the store is disabled. StoreDisabledGate listens
 * to the controller, collects message, identity and check state into a StoreDisabledInputs and
 * passes it to StoreDisabledOverlay, which only displays it. The retry button goes the other way,
 * through the onRetry callback to the controller's probeNow(). The gate follows its parent's size
 * through an event filter, and the overlay takes keys and mouse presses so that they do not travel
 * on to its parents.
 */
#include "shared/components/store_disabled_overlay.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/view_utils.h"
#include "shared/controllers/store_status_controller.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const QColor kNavy = QColor::fromRgba(0xFF152840);
constexpr int kMaxWidth = 520;
constexpr int kLockSize = 64;

// Makes a centred, wrapping label in white. The opacity goes into the colour's alpha, so less
// important lines recede into the navy behind them.
QLabel *centred(const PosTextStyle &style, qreal opacity, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(style.font());
    QColor c = PosColors::white;
    c.setAlphaF(static_cast<float>(opacity));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

class LockIcon : public QWidget
{
public:
    explicit LockIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kLockSize, kLockSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        pos_paint::drawIcon(p, PosIcon::lock, QRectF(rect()).center(), kLockSize, PosColors::white);
    }
};
} // namespace

// Lays out a fixed column between two equal stretches, which centres it vertically. The labels
// that change are kept as members and filled by setInputs().
StoreDisabledOverlay::StoreDisabledOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("storeDisabledOverlay"));
    // Strong focus lets a click on the overlay bring the focus back to it, so that keys keep
    // reaching keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *column = new QWidget(this);
    m_column = column;
    column->setFixedWidth(kMaxWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(14);
    layout->addWidget(new LockIcon(column), 0, Qt::AlignHCenter);
    auto *heading = centred(PosText::heading().withSize(28).withWeight(700), 1.0, column);
    heading->setText(tr("Store disabled"));
    layout->addWidget(heading);
    m_message = centred(PosText::body().withSize(18), 0.92, column);
    m_message->setObjectName(QStringLiteral("storeDisabledMessage"));
    layout->addWidget(m_message);
    auto *explain = centred(PosText::label().withWeight(400), 0.8, column);
    explain->setText(tr("This till can’t take orders until the account is reactivated. Please "
                        "contact support."));
    layout->addWidget(explain);
    m_retry = new PosButton(tr("Retry now"), PosButtonKind::primary, PosButtonSize::lg, column);
    m_retry->setObjectName(QStringLiteral("retryNow"));
    connect(m_retry, &PosPressable::clicked, this, [this] {
        // Checked at the press, against the latest inputs: an empty callback or a check already
        // running makes the button do nothing.
        if (m_inputs.onRetry && !m_inputs.checking) {
            // setInputs() replaces m_inputs, so a handler that leads back there would overwrite
            // the very function being run; the call therefore goes through a copy.
            view_rebuild::callCopy(m_inputs.onRetry);
        }
    });
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_caption = centred(PosText::body(), 0.7, column);
    m_caption->setObjectName(QStringLiteral("storeDisabledCaption"));
    layout->addWidget(m_caption);
    m_info = centred(PosText::caption(), 0.55, column);
    m_info->setObjectName(QStringLiteral("storeDisabledInfo"));
    layout->addWidget(m_info);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // Gives every label and the button a defined state before the first real inputs arrive.
    setInputs({});
}

// Replaces all inputs at once; a field left at its default clears what was shown before.
void StoreDisabledOverlay::setInputs(StoreDisabledInputs inputs)
{
    m_inputs = std::move(inputs);
    m_message->setText(m_inputs.message);
    // While a check runs the button shows only its spinner and takes no press.
    m_retry->setLoading(m_inputs.checking);
    m_retry->setLabel(m_inputs.checking ? QString() : tr("Retry now"));
    m_caption->setText(checkCaption(m_inputs.lastCheckedAt));
    const QString info = infoLine(m_inputs.storeName, m_inputs.terminalId, m_inputs.version);
    m_info->setText(info);
    // Hidden when empty, so the line takes no space in the column.
    m_info->setVisible(!info.isEmpty());
}

QString StoreDisabledOverlay::messageText() const
{
    return m_message->text();
}

QString StoreDisabledOverlay::checkCaption(const std::optional<QDateTime> &lastCheckedAt)
{
    // A missing time and an invalid one are treated alike, which keeps an empty time out of the
    // sentence.
    if (!lastCheckedAt || !lastCheckedAt->isValid()) {
        return tr("Checking every few minutes.");
    }
    // Converted to local time first, so a time stored in UTC reads as the clock at the till does.
    return tr("Checking every few minutes — last checked %1.")
        .arg(lastCheckedAt->toLocalTime().toString(QStringLiteral("HH:mm")));
}

// Joins the parts that are known. Store "North" with version "2" and no terminal gives "Store:
// North   ·   Version: 2", with no stray separator.
QString StoreDisabledOverlay::infoLine(
    const QString &storeName, const QString &terminalId, const QString &version)
{
    QStringList parts;
    if (!storeName.isEmpty()) {
        parts << tr("Store: ") + storeName;
    }
    if (!terminalId.isEmpty()) {
        parts << tr("Terminal: ") + terminalId;
    }
    if (!version.isEmpty()) {
        parts << tr("Version: ") + version;
    }
    return parts.join(QStringLiteral("   ·   "));
}

void StoreDisabledOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kNavy);
}

void StoreDisabledOverlay::keyPressEvent(QKeyEvent *event)
{
    event->accept(); // no key, Back or Escape included, reaches the screens underneath
}

// An ignored press would be passed on to the parent widget, so it is accepted here with no other
// effect.
void StoreDisabledOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void StoreDisabledOverlay::resizeEvent(QResizeEvent *event)
{
    // Word-wrapped lines need a definite width to get their height.
    m_column->setFixedWidth(std::max(0, std::min(kMaxWidth, width() - 32)));
    QWidget::resizeEvent(event);
}

// Attaches itself to the parent and the controller, either of which may be null. Without a
// controller, refresh() keeps the gate hidden.
StoreDisabledGate::StoreDisabledGate(StoreStatusController *controller, QString terminalId,
    QString storeName, QString version, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_terminalId(std::move(terminalId))
    , m_storeName(std::move(storeName))
    , m_version(std::move(version))
    , m_overlay(new StoreDisabledOverlay(this))
{
    setObjectName(QStringLiteral("storeDisabledGate"));
    if (parent != nullptr) {
        parent->installEventFilter(this);
        // Uses the parent's rect and not its geometry, because a child's position is counted from
        // the parent's own top left corner.
        setGeometry(parent->rect());
    }
    if (m_controller) {
        connect(m_controller, &StoreStatusController::changed, this, &StoreDisabledGate::refresh);
    }
    refresh();
}

StoreStatusController *StoreDisabledGate::controller() const
{
    return m_controller;
}

void StoreDisabledGate::setIdentity(QString terminalId, QString storeName, QString version)
{
    // An unchanged identity returns early, since refresh() would otherwise raise the gate and take
    // the focus again for nothing.
    if (terminalId == m_terminalId && storeName == m_storeName && version == m_version) {
        return;
    }
    m_terminalId = std::move(terminalId);
    m_storeName = std::move(storeName);
    m_version = std::move(version);
    refresh();
}

// Decides from the controller alone whether the gate is up. It runs on every controller change and
// may be repeated freely, as it sets the complete state each time.
void StoreDisabledGate::refresh()
{
    const bool disabled = m_controller && m_controller->isDisabled();
    if (!disabled) {
        hide();
        return;
    }
    StoreDisabledInputs in;
    // A controller without a message gets a general one, so the overlay does not show a blank
    // line.
    in.message
        = m_controller->message().isEmpty() ? tr("Store is disabled.") : m_controller->message();
    in.terminalId = m_terminalId;
    in.storeName = m_storeName;
    in.version = m_version;
    in.lastCheckedAt = m_controller->lastCheckedAt();
    in.checking = m_controller->isChecking();
    // Captures the controller rather than the gate, so the callback does not depend on the gate's
    // members.
    in.onRetry = [controller = m_controller] {
        if (controller) {
            controller->probeNow();
        }
    };
    m_overlay->setInputs(std::move(in));
    // The overlay is not in a layout, so its size has to be set by hand, here and when the parent
    // is resized.
    m_overlay->setGeometry(rect());
    show();
    // Raised each time, because sibling widgets created since the last refresh would lie above it.
    raise();
    // Key events go to the widget with the focus, so without this the screen underneath would keep
    // receiving them.
    m_overlay->setFocus();
}

bool StoreDisabledGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The gate is resized first, because the overlay takes its size from the gate's new rect.
        setGeometry(parentWidget()->rect());
        m_overlay->setGeometry(rect());
    }
    return QWidget::eventFilter(watched, event);
}
