#pragma once

#include "theme/pos_icons.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PosToastHost;
class PosToastTextButton;

enum class PosToastKind { success, error, info, warning };

struct PosToastLook
{
    QColor fill;
    QColor foreground; // text, icon, close and action
    PosIcon icon;
    std::optional<QColor> border;
};
PosToastLook posToastLook(PosToastKind kind);

// A short floating message at the bottom of a screen, in the kit's look. At most one is shown per
// host: a new one replaces the one on screen. It closes itself after its kind's time, at once when
// its close control is pressed.
class PosToast : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 420;

    using QWidget::show;

    // Shows the toast through the nearest host above the context (or the one in its window);
    // without a host (or without a context) nothing happens.
    static void show(const QWidget *context, const QString &message,
        PosToastKind kind = PosToastKind::info, const QString &actionLabel = {},
        std::function<void()> onAction = {});
    // As show, for a time of the caller's instead of the kind's.
    static void showFor(const QWidget *context, const QString &message, PosToastKind kind,
        std::chrono::milliseconds shownFor);
    static void success(const QWidget *context, const QString &message);
    static void error(const QWidget *context, const QString &message,
        const QString &actionLabel = {}, std::function<void()> onAction = {});
    // The toast itself, for callers that hand it to a host directly.
    static std::unique_ptr<PosToast> build(const QString &message,
        PosToastKind kind = PosToastKind::info, const QString &actionLabel = {},
        std::function<void()> onAction = {});

    PosToastKind kind() const { return m_kind; }
    QString message() const { return m_message; }
    // The time the caller chose; none: the host's time for the kind.
    std::optional<std::chrono::milliseconds> shownFor() const { return m_shownFor; }

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    PosToast(const QString &message, PosToastKind kind, const QString &actionLabel,
        std::function<void()> onAction);
    qreal messageWidth(qreal width) const;
    void placeChildren();

    QString m_message;
    PosToastKind m_kind;
    std::function<void()> m_onAction;
    std::optional<std::chrono::milliseconds> m_shownFor;
    PosToastTextButton *m_action = nullptr;
    PosToastTextButton *m_close;
};

// How long each kind of toast stays on screen.
struct PosToastOptions
{
    std::chrono::milliseconds successDuration { 3000 };
    std::chrono::milliseconds errorDuration { 8000 };
    std::chrono::milliseconds infoDuration { 3000 };
    std::chrono::milliseconds warningDuration { 8000 };
};

// Where a screen shows its toasts: attached to the widget whose bottom edge they float above.
class PosToastHost : public QObject
{
    Q_OBJECT
public:
    using Options = PosToastOptions;

    explicit PosToastHost(QWidget *surface, Options options = Options());
    ~PosToastHost() override;

    // The host attached to the widget or to the nearest of its ancestors; else one attached
    // anywhere in the widget's window (the root view's, for a dialog over it).
    static PosToastHost *of(const QWidget *context);

    // Dismisses the toast on screen, if any, and shows this one in its place.
    void show(std::unique_ptr<PosToast> toast);
    void dismiss();
    PosToast *current() const { return m_current; }
    QWidget *surface() const { return m_surface; }
    std::chrono::milliseconds durationFor(PosToastKind kind) const;

signals:
    void currentChanged(PosToast *toast);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_surface;
    Options m_options;
    QPointer<PosToast> m_current;
    QTimer *m_timer;
};
