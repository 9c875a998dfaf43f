#include "host_window.h"

#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

HostWindow::HostWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setGeometry(kX, kY, kWidth, kHeight);
}

bool HostWindow::open()
{
    winId();
    return windowHandle() != nullptr;
}

void HostWindow::showAfterFirstFrame()
{
    // Queued behind what the application posted while starting: its first screen is laid out
    // before the window appears, so the operator never sees an empty frame.
    QTimer::singleShot(0, this, [this] {
        showMaximized();
        // A window manager answers the request asynchronously; give it time before judging.
        QTimer::singleShot(kMaximiseCheck, this, &HostWindow::fillScreenUnlessMaximised);
    });
}

void HostWindow::fillScreenUnlessMaximised()
{
    if (!isVisible() || isMinimized() || isFullScreen()) {
        return;
    }
    const QScreen *shownOn = screen();
    if (shownOn == nullptr) {
        return;
    }
    const QRect available = shownOn->availableGeometry();
    if (frameGeometry().contains(available)) {
        return;
    }
    setGeometry(available);
}

void HostWindow::bringToFront()
{
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    if (!isVisible()) {
        showMaximized();
    }
    raise();
    activateWindow();
}

void HostWindow::followSystemTheme(SystemTheme *theme)
{
    if (theme == nullptr) {
        return;
    }
    applySystemTheme(theme->scheme());
    connect(theme, &SystemTheme::schemeChanged, this, &HostWindow::applySystemTheme);
}

void HostWindow::applySystemTheme(SystemTheme::Scheme scheme)
{
    // An unreadable setting leaves the title bar as the desktop draws it by default.
    if (scheme == SystemTheme::Scheme::unknown) {
        return;
    }
    m_darkTitleBar = scheme == SystemTheme::Scheme::dark;
    setTitleBarDark(windowHandle(), *m_darkTitleBar);
}

QRect HostWindow::physicalClientArea() const
{
    const double ratio = devicePixelRatioF();
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    const auto scaled = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    return QRect(scaled(topLeft.x()), scaled(topLeft.y()), scaled(width()), scaled(height()));
}

void HostWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    emit placementChanged();
}

void HostWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit placementChanged();
}
