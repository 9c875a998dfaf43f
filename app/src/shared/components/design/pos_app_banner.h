#pragma once

#include "shared/components/design/pos_accessible.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"

#include <QWidget>

class PosColorTransition;
class QVariantAnimation;

// The full-width strip the root view lays above every screen while a condition holds. Announced
// as one live notification: a change of message is read out.
class PosAppBanner : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 2;

    explicit PosAppBanner(const QString &message = {}, PosStatusTone tone = PosStatusTone::neutral,
        QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const { return m_message; }
    void setTone(PosStatusTone tone);
    PosStatusTone tone() const { return m_tone; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setIcon(PosIcon icon);

    static QColor backgroundFor(PosStatusTone tone);
    // The message as drawn at the banner's current width.
    QStringList shownLines() const;

    QAccessible::Role posAccessibleRole() const override { return QAccessible::Notification; }
    // Its height follows its width: one or two lines of message.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal textWidth(qreal width) const;
    void updateSpinner();
    void fitHeight();

    QString m_message;
    PosStatusTone m_tone;
    bool m_busy = false;
    PosIcon m_icon = PosIcon::warning;
    PosColorTransition *m_background;
    QVariantAnimation *m_spin;
};
