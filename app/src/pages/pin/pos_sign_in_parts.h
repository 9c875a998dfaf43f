#pragma once

#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QWidget>

// One line of text in a style, cut with an ellipsis when it does not fit.
class PosSignInLine : public QWidget
{
    Q_OBJECT
public:
    PosSignInLine(const PosTextStyle &style, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosTextStyle m_style;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The outcome band under the PIN dots: colours and icon by tone, at most three lines of text.
class PosSignInBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 3;

    explicit PosSignInBanner(QWidget *parent = nullptr);

    // The height of a banner whose text takes the number of lines.
    static int heightForLines(int lines);

    void setMessage(const QString &text, PosStatusTone tone);
    QString text() const { return m_text; }
    PosStatusTone tone() const { return m_tone; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    PosStatusTone m_tone = PosStatusTone::info;
};

// "Checking…" with a spinner on a grey band, while a clock request runs.
class PosSignInCheckingBar : public QWidget
{
    Q_OBJECT
public:
    explicit PosSignInCheckingBar(QWidget *parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
