#pragma once

#include <QColor>
#include <QList>
#include <QObject>

class QVariantAnimation;
class QWidget;

// Colour changes of a kit control animate over 200 ms: the control hands in its new colours and
// paints whatever at() gives. A control that is not on screen yet jumps straight to them.
class PosColorTransition : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    explicit PosColorTransition(QWidget *owner, int durationMs = kDurationMs);

    void setTarget(const QList<QColor> &colours);
    QColor at(qsizetype index) const;
    bool isRunning() const;

private:
    QWidget *m_owner;
    QVariantAnimation *m_animation;
    QList<QColor> m_from;
    QList<QColor> m_to;
};
