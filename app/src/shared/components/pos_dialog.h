#pragma once

#include "shared/components/design/pos_button.h"

#include <QCoroTask>
#include <QMarginsF>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class PosIconButton;

// What a dialog frame is built from.
struct PosDialogShellInputs
{
    QString title;
    QString subtitle;
    QWidget *body = nullptr;
    QList<QWidget *> actions; // right-aligned, in order
    qreal width = 420;
    std::function<void()> onClose; // when given, a close button sits in the title row
    QMarginsF insets { 24, 24, 24, 24 };
    bool flushBody = false; // the body without the side margins
};

// The white card every modal dialog of the terminal is drawn in (object name "pos-dialog-frame").
// It is never wider than 95 % of its window nor higher than 95 % of it; the body gives way first.
class PosDialogShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kRadius = 16;
    static constexpr qreal kWindowShare = 0.95;

    explicit PosDialogShell(PosDialogShellInputs inputs, QWidget *parent = nullptr);

    QWidget *body() const { return m_inputs.body; }
    PosIconButton *closeButton() const { return m_close; }
    // Applies the 95 % caps for a window of the size.
    void fitTo(const QSize &window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PosDialogShellInputs m_inputs;
    PosIconButton *m_close = nullptr;
    QPointer<QWidget> m_window;
};

// A dialog on screen: the barrier over the window with the dialog view in its middle. The view
// closes it with a value (or without one); a tap on the barrier closes it when dismissible.
class PosDialogRoute : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kBarrierOpacity = 0.45;

    PosDialogRoute(QWidget *window, bool dismissible);
    ~PosDialogRoute() override;

    void setView(QWidget *view);
    // Lays the view at the bottom edge, at most maxWidth wide and heightShare of the window high.
    void setBottomSheet(qreal maxWidth, qreal heightShare);
    QWidget *view() const { return m_view; }
    // A dialog over another dialog keeps the first one's barrier: 0 draws none of its own.
    void setBarrierOpacity(qreal opacity);
    void close(std::optional<QVariant> value = std::nullopt);

signals:
    void finished(std::optional<QVariant> value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    bool m_dismissible;
    bool m_done = false;
    qreal m_barrierOpacity = kBarrierOpacity;
    std::optional<std::pair<qreal, qreal>> m_sheet;
    QWidget *m_view = nullptr;
};

namespace pos_dialog {
// Presents the view that the builder makes as a modal dialog over the context's window; the
// result is the value it is closed with, nothing when closed without one (or without a window).
QCoro::Task<std::optional<QVariant>> show(
    QWidget *context, std::function<QWidget *(PosDialogRoute *)> builder, bool dismissible = true);
} // namespace pos_dialog

// A kit button of size lg for dialogs: primary, or outline otherwise; no action: disabled.
class PosDialogButton : public PosButton
{
    Q_OBJECT
public:
    PosDialogButton(bool primary, const QString &label, std::function<void()> onPressed,
        QWidget *parent = nullptr);
};

// A titled dialog with content and actions, sized by the caller's limits.
class PosDialog : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kUnboundedWidth = 460;

    PosDialog(const QString &title, QWidget *content, std::optional<qreal> maxWidth,
        std::optional<qreal> maxHeight, QList<QWidget *> actions, QWidget *parent = nullptr);

    // The content's fixed height under a bounded maximum height: that height less 150, at
    // least 120; none when unbounded.
    static std::optional<qreal> contentHeightFor(std::optional<qreal> maxHeight);
};
