#pragma once

#include "theme/pos_text.h"

#include <QStringList>
#include <QWidget>

// Text drawn in a kit style on at most `maxLines` lines, ending in an ellipsis when it does not
// fit. It never asks for more width than it is given, so a long text cannot push its row wider.
class MenuText : public QWidget
{
    Q_OBJECT
public:
    MenuText(const QString &text, const PosTextStyle &style, int maxLines = 1,
        QWidget *parent = nullptr);

    QString text() const { return m_text; }
    const PosTextStyle &style() const { return m_style; }
    void setAlignment(Qt::Alignment align) { m_align = align; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    PosTextStyle m_style;
    int m_maxLines;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
};
