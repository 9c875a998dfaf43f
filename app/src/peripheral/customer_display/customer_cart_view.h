#pragma once

#include "peripheral/customer_display_payload.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

// The scrolling cards of the cart lines, built lazily: only the cards within about a screen of
// what is on show exist, more are built as the list scrolls.
class CustomerCartList : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kSpacing = 10;
    static constexpr int kScrollMs = 300;

    explicit CustomerCartList(QWidget *parent = nullptr);

    // Replaces the lines; the scroll position stays where it was.
    void setLines(const QList<CartItem> &lines, const QString &currencySymbol);
    // Builds every card and glides to the end.
    void scrollToEnd();
    qsizetype builtCount() const { return m_built; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildVisible();
    // Builds cards until the list is taller than `height` or every card exists.
    void buildTo(int height);
    void addCard();
    // Lays out the cards and updates the scroll range now, not on the next pass.
    void settleRange();

    QList<CartItem> m_lines;
    QString m_symbol;
    QWidget *m_content;
    QVBoxLayout *m_column;
    qsizetype m_built = 0;
    QPointer<QPropertyAnimation> m_glide;
};

// The cart side of the split screen: the store's band with the line count, the lines (or "No items
// yet"), the totals and the band with the total, in the brand colour.
class CustomerCartView : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerCartView(const CustomerDisplayPayload &payload, QWidget *parent = nullptr);

    // Shows a new payload in place. The list glides to its end when the number of lines or the
    // total changed.
    void setPayload(const CustomerDisplayPayload &payload);
    CustomerCartList *list() const { return m_list; }

private:
    void render();

    CustomerDisplayPayload m_payload;
    QWidget *m_headerBand;
    QLabel *m_title;
    QLabel *m_count;
    QLabel *m_empty;
    CustomerCartList *m_list;
    QVBoxLayout *m_totalsSlot;
    QWidget *m_totals = nullptr;
    QWidget *m_totalBand;
    QLabel *m_totalAmount;
};
