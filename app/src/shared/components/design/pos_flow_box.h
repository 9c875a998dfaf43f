#pragma once

#include <QList>
#include <QWidget>

// Lays its items in rows at their preferred sizes, wrapping onto further lines when a row is
// full; its height follows the width it is given.
class PosFlowBox : public QWidget
{
public:
    explicit PosFlowBox(int gap, QWidget *parent = nullptr);

    // The item becomes a child of the box.
    void add(QWidget *item);
    const QList<QWidget *> &items() const { return m_items; }

    int heightForWidth(int width) const override { return layoutAt(width, false); }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return QSize(400, layoutAt(400, false)); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int layoutAt(int width, bool apply) const;

    int m_gap;
    QList<QWidget *> m_items;
};
