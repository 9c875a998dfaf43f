#pragma once

#include <QWidget>

class QVariantAnimation;

// Shakes its child sideways once when an error appears: three swings of at most 8 pixels that die
// out over 300 ms. Only a change from no error to an error shakes; an error that stays, or one
// present from the start, does not.
class ShakeOnError : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;
    static constexpr qreal kAmplitude = 8;

    explicit ShakeOnError(QWidget *child, QWidget *parent = nullptr);

    void setError(bool error);
    bool error() const { return m_error; }
    QWidget *child() const { return m_child; }
    // The sideways offset at progress v (0 to 1): sin(6πv) × 8 × (1 − v).
    static qreal offsetAt(qreal progress);
    qreal currentOffset() const;
    bool isShaking() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void shakeStarted();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_child;
    bool m_error = false;
    bool m_built = false;
    QVariantAnimation *m_controller = nullptr;
};
