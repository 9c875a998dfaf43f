#include "screen_presentation_display.h"

#include "platform/process_teardown.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace platform {

ScreenPresentationDisplay::Options ScreenPresentationDisplay::Options::fromEnvironment()
{
    Options options;
    options.byHand = qEnvironmentVariable("POS_CUSTOMER_DISPLAY") == QLatin1String("window");
    return options;
}

ScreenPresentationDisplay::ScreenPresentationDisplay(
    ContentFactory content, Options options, QObject *parent)
    : PresentationDisplay(parent)
    , m_content(std::move(content))
    , m_options(std::move(options))
{
    connect(qApp, &QGuiApplication::screenAdded, this, &ScreenPresentationDisplay::screensChanged);
    connect(
        qApp, &QGuiApplication::screenRemoved, this, &ScreenPresentationDisplay::screensChanged);
    m_supported = isSupported();
}

ScreenPresentationDisplay::~ScreenPresentationDisplay() = default;

QScreen *ScreenPresentationDisplay::targetScreen() const
{
    QScreen *till = m_options.tillScreen ? m_options.tillScreen() : nullptr;
    if (!till) {
        till = QGuiApplication::primaryScreen();
    }
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != till) {
            return screen;
        }
    }
    return m_options.byHand ? till : nullptr;
}

bool ScreenPresentationDisplay::isSupported() const
{
    return targetScreen() != nullptr;
}

void ScreenPresentationDisplay::show()
{
    m_wanted = true;
    place();
}

void ScreenPresentationDisplay::hide()
{
    m_wanted = false;
    if (m_window) {
        m_window->hide();
    }
}

void ScreenPresentationDisplay::send(const QByteArray &message)
{
    QMetaObject::invokeMethod(
        &m_channel, [this, message] { m_channel.deliver(message); }, Qt::QueuedConnection);
}

void ScreenPresentationDisplay::screensChanged()
{
    // A removed screen is still listed while screenRemoved is delivered; look once it is gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const bool supported = isSupported();
            if (m_wanted || (m_window && m_window->isVisible())) {
                place();
            }
            if (supported != m_supported) {
                m_supported = supported;
                emit supportChanged(supported);
            }
        },
        Qt::QueuedConnection);
}

bool ScreenPresentationDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedTill
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeBesideTill();
    }
    return PresentationDisplay::eventFilter(watched, event);
}

void ScreenPresentationDisplay::placeBesideTill()
{
    if (!m_window || !m_options.byHand || QGuiApplication::screens().size() >= 2) {
        return;
    }
    QWidget *till = m_options.tillWindow ? m_options.tillWindow() : nullptr;
    if (m_watchedTill != till) {
        if (m_watchedTill) {
            m_watchedTill->removeEventFilter(this);
        }
        m_watchedTill = till;
        if (till) {
            till->installEventFilter(this);
        }
    }
    QScreen *screen = till && till->screen() ? till->screen() : targetScreen();
    if (!screen) {
        return;
    }
    // Wholly on the screen, whatever room the till leaves: a window placed off it would never be
    // seen without a window manager to bring it back.
    const QRect room = screen->availableGeometry();
    // The window's frame (known once it is shown) counts too.
    const QSize border = m_window->frameGeometry().size() - m_window->size();
    m_window->resize(m_options.handSize.boundedTo(room.size() - border));
    const QSize size = m_window->size() + border;
    if (till) {
        const QRect frame = till->frameGeometry();
        const int top = std::clamp(frame.top(), room.top(), room.bottom() + 1 - size.height());
        if (frame.right() + size.width() <= room.right()) {
            m_window->move(frame.right() + 1, top);
            return;
        }
        if (frame.left() - size.width() >= room.left()) {
            m_window->move(frame.left() - size.width(), top);
            return;
        }
    }
    // The till fills the screen: the display, made smaller, lies over its lower right corner, the
    // corner of the menu's last tiles, clear of the order panel with its totals and Pay at the
    // left and of the PIN pad and dialogs in the middle.
    const QSize corner = m_options.handSize.scaled(room.width() * 3 / 8 - border.width(),
        room.height() / 2 - border.height(), Qt::KeepAspectRatio);
    m_window->resize(corner.boundedTo(m_window->size()));
    const QSize small = m_window->size() + border;
    m_window->move(room.right() + 1 - small.width(), room.bottom() + 1 - small.height());
}

void ScreenPresentationDisplay::place()
{
    QScreen *screen = targetScreen();
    if (!screen) {
        if (m_window) {
            m_window->hide();
        }
        return;
    }
    if (!m_wanted) {
        return;
    }
    if (!m_window) {
        m_window = m_content(m_channel);
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The window goes with this object, never with the close's sweep of parentless windows.
        markWindowOwned(m_window.get());
    }
    if (m_options.byHand && QGuiApplication::screens().size() < 2) {
        m_window->setWindowFlags(Qt::Window);
        placeBesideTill();
        m_window->show();
        // Placed again now that its frame is known.
        placeBesideTill();
        return;
    }
    m_window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_window->winId();
    m_window->windowHandle()->setScreen(screen);
    m_window->setGeometry(screen->geometry());
    m_window->showFullScreen();
}

} // namespace platform
