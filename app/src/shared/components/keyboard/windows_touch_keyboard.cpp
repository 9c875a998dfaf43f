/*
 * Keeps the height of the window that the on-screen keyboard covers and acts when that height or
 * the focus changes. An inset above zero and a focus change both lead to checkTextEntry(). With
 * the focus in editable text it stops a waiting hide and scrolls the field into view; otherwise it
 * starts a single-shot timer that ends in a "hide" call to the host. install() has to run first,
 * since it registers both the channel handler and the focus listener.
 */
#include "shared/components/keyboard/windows_touch_keyboard.h"

#include "method_channel.h"
#include "utils/host_link.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QMetaType>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Scrolls `area` so that `field` shows, sliding the bars there instead of jumping.
void revealIn(QScrollArea *area, QWidget *field, std::chrono::milliseconds duration)
{
    QScrollBar *bars[] = { area->horizontalScrollBar(), area->verticalScrollBar() };
    // ensureWidgetVisible() jumps at once, so it serves only to find the target. A bar at 0 that
    // it moves to 120 is put back to 0 and then slides to 120; a bar it leaves in place gets no
    // animation.
    int before[2] = { bars[0]->value(), bars[1]->value() };
    area->ensureWidgetVisible(field);
    for (int i = 0; i < 2; ++i) {
        const int target = bars[i]->value();
        if (target == before[i]) {
            continue;
        }
        bars[i]->setValue(before[i]);
        // The bar is the animation's parent, so a screen destroyed in the middle of a slide takes
        // the animation with it.
        auto *slide = new QPropertyAnimation(bars[i], "value", bars[i]);
        slide->setDuration(static_cast<int>(duration.count()));
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(before[i]);
        slide->setEndValue(target);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

} // namespace

WindowsTouchKeyboard::WindowsTouchKeyboard(
    MethodMessenger *messenger, Options options, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_options(options)
{ }

WindowsTouchKeyboard::~WindowsTouchKeyboard()
{
    // The registered handler captures `this`, so it is replaced by an empty one before the object
    // goes. An instance that was not installed leaves the channel alone.
    if (m_installed) {
        MethodChannel(m_messenger, QString::fromLatin1(kTouchKeyboardChannel),
            MethodMessenger::Side::application)
            .setMethodCallHandler({});
    }
}

WindowsTouchKeyboard &WindowsTouchKeyboard::shared()
{
    // Lives for the process: the channel handler and the focus listener stay with it.
    static auto *keyboard = new WindowsTouchKeyboard(host_link::messenger(), Options {});
    return *keyboard;
}

void WindowsTouchKeyboard::install()
{
    // A second connection to focusChanged would run the check twice for each move of the focus.
    if (m_installed) {
        return;
    }
    m_installed = true;
    MethodChannel(
        m_messenger, QString::fromLatin1(kTouchKeyboardChannel), MethodMessenger::Side::application)
        .setMethodCallHandler([this](const QString &method, const QVariant &argument) {
            return onNativeCall(method, argument);
        });
    connect(qApp, &QApplication::focusChanged, this, [this] { checkTextEntry(); });
}

bool WindowsTouchKeyboard::hidePending() const
{
    // The timer is made on first need, so null means that no hide has been scheduled yet.
    return m_hideTimer != nullptr && m_hideTimer->isActive();
}

MethodReply WindowsTouchKeyboard::onNativeCall(const QString &method, const QVariant &argument)
{
    // Other method names are answered with success and change nothing.
    if (method != QLatin1String("inset")) {
        return MethodReply::success();
    }
    if (!isNumber(argument)) {
        return MethodReply::error(
            QStringLiteral("The keyboard inset is not a number: %1").arg(argument.typeName()));
    }
    double value = argument.toDouble();
    // Negative heights, negative zero and NaN all mean nothing is covered.
    if (!(value > 0.0)) {
        value = 0.0;
    }
    if (value != m_overlap) {
        m_overlap = value;
        emit overlapChanged(m_overlap);
    }
    // Runs for a repeated height too, which brings the focused field back into view. A height of 0
    // skips it, so a keyboard that has just gone does not start the hide timer.
    if (m_overlap > 0.0) {
        checkTextEntry();
    }
    return MethodReply::success();
}

bool WindowsTouchKeyboard::editingText()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus == nullptr || !focus->isVisible()) {
        return false;
    }
    // A read-only field turns its input method off; the query covers fields that keep it on.
    if (!focus->testAttribute(Qt::WA_InputMethodEnabled)) {
        return false;
    }
    return !focus->inputMethodQuery(Qt::ImReadOnly).toBool();
}

void WindowsTouchKeyboard::checkTextEntry()
{
    // Each check begins the wait anew: with a delay of 300 ms, focus that leaves text at 0 ms and
    // moves to another button at 200 ms leads to a hide at 500 ms.
    if (m_hideTimer != nullptr) {
        m_hideTimer->stop();
    }
    if (editingText()) {
        revealFocusedField();
        return;
    }
    if (m_hideTimer == nullptr) {
        m_hideTimer = new QTimer(this);
        m_hideTimer->setObjectName(QStringLiteral("touchKeyboardHide"));
        m_hideTimer->setSingleShot(true);
        // Coarse timers may fire a few percent early; the delay is a promise to the operator.
        m_hideTimer->setTimerType(Qt::PreciseTimer);
        connect(m_hideTimer, &QTimer::timeout, this, [this] {
            // Asked again at the end of the wait, because a field can become visible or editable
            // without the focus moving.
            if (!editingText()) {
                sendHide();
            }
        });
    }
    m_hideTimer->start(m_options.hideDelay);
}

void WindowsTouchKeyboard::sendHide()
{
    // The host answers once it has tried; a refusal changes nothing here.
    const MethodReply reply = MethodChannel(
        m_messenger, QString::fromLatin1(kTouchKeyboardChannel), MethodMessenger::Side::application)
                                  .invokeMethod(QStringLiteral("hide"));
    Q_UNUSED(reply);
}

void WindowsTouchKeyboard::revealFocusedField()
{
    if (!(m_overlap > 0.0)) {
        return;
    }
    // After the next frame: the screens lay out above the keyboard first.
    QTimer::singleShot(0, this, [this] {
        // The focus may have moved since this was queued, so the field is looked up now. A true
        // answer also guarantees that focusWidget() is not null.
        if (!editingText()) {
            return;
        }
        QWidget *field = QApplication::focusWidget();
        // Goes on to the top of the parent chain, so that nested scroll areas are handled too, the
        // innermost first.
        for (QWidget *w = field->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                if (area->widget() != nullptr && area->widget()->isAncestorOf(field)) {
                    revealIn(area, field, m_options.revealDuration);
                }
            }
        }
    });
}
