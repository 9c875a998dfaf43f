#pragma once

#include <QWidget>

class WindowsTouchKeyboard;

// Holds the screens and keeps them above the on-screen keyboard: its one child fills it except
// for a bottom inset of the keyboard's covered height in logical pixels, or the inset the screens
// already had when that is larger.
class WindowsTouchKeyboardInsets : public QWidget
{
    Q_OBJECT

public:
    WindowsTouchKeyboardInsets(WindowsTouchKeyboard &keyboard, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // The bottom inset that the surrounding window already keeps free (logical pixels).
    void setSurroundingBottomInset(int inset);
    // The bottom inset screens see now (logical pixels).
    int bottomInset() const;

    // max(surrounding, overlap ÷ ratio), rounded up so that no covered pixel is left to screens.
    static int bottomInsetFor(int surrounding, double overlapPhysical, double devicePixelRatio);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();

    WindowsTouchKeyboard &m_keyboard;
    QWidget *m_child = nullptr;
    int m_surrounding = 0;
};
