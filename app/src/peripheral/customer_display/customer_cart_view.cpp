/*
 * Draws the cart half of the customer screen and keeps long carts cheap by making card widgets
 * only as they come near the view. CustomerCartView::render turns a payload into the header band,
 * the list, the totals and the total band, and hands the cart lines to CustomerCartList. In the
 * list, m_built is both the number of cards in the layout and the index of the next line to build.
 * Scrolling and resizing extend that run of cards, while a changed line count or total queues
 * scrollToEnd, which builds the rest.
 */
#include "peripheral/customer_display/customer_cart_view.h"

#include "peripheral/customer_display/customer_cart_item_row.h"
#include "peripheral/customer_display/customer_display_look.h"
#include "peripheral/customer_display/customer_totals_panel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace customer_look;

CustomerCartList::CustomerCartList(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
{
    setObjectName(QStringLiteral("customerCartList"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(kSpacing);
    // The stretch stays the last layout item and takes the spare height, so a short cart sits at
    // the top. Cards go in before it.
    m_column->addStretch(1);
    setWidget(m_content);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CustomerCartList::buildVisible);
}

void CustomerCartList::setLines(const QList<CartItem> &lines, const QString &currencySymbol)
{
    // Read before the cards go: a shorter content can shrink the scroll range and pull the bar's
    // value down with it.
    const int position = verticalScrollBar()->value();
    // The cards are the first m_built items, so taking index 0 that many times leaves just the
    // stretch. takeAt hands over the layout item but not its widget, hence the two deletes.
    while (m_built > 0) {
        QLayoutItem *item = m_column->takeAt(0);
        delete item->widget();
        delete item;
        --m_built;
    }
    m_lines = lines;
    m_symbol = currencySymbol;
    // The cards up to the old position exist again; keep the customer's place.
    buildTo(position + 2 * std::max(viewport()->height(), 1));
    // setValue clamps to the bar's current range, so the range has to cover the new cards before
    // the position is put back.
    settleRange();
    verticalScrollBar()->setValue(position);
}

void CustomerCartList::buildVisible()
{
    // The target lies two viewport heights below the scroll position: at 300 in a 600 pixel
    // viewport, cards are built until the content is taller than 1500. The minimum of 1 keeps the
    // target below the position while the viewport has no height yet.
    buildTo(verticalScrollBar()->value() + 2 * std::max(viewport()->height(), 1));
}

void CustomerCartList::buildTo(int height)
{
    while (m_built < m_lines.size()) {
        // Activated on each round so that the size hint counts the card just added; a stale hint
        // would build too many.
        m_content->layout()->activate();
        if (m_content->sizeHint().height() > height) {
            break;
        }
        addCard();
    }
}

void CustomerCartList::addCard()
{
    auto *row = new CustomerCartItemRow(m_lines[m_built], m_symbol, m_content);
    m_column->insertWidget(int(m_built), row);
    // Shown now, not on the next pass of the event loop, so that the list's height counts it.
    row->show();
    ++m_built;
}

void CustomerCartList::settleRange()
{
    // Lays out the content, then delivers the layout requests waiting for the content, the
    // viewport and the scroll area, so that the bar's maximum matches the cards that exist.
    m_content->layout()->activate();
    QCoreApplication::sendPostedEvents(m_content, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(viewport(), QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
}

void CustomerCartList::scrollToEnd()
{
    // The bar's maximum covers built cards only, so the rest must exist before it can mean the end
    // of the cart.
    while (m_built < m_lines.size()) {
        addCard();
    }
    settleRange();
    QScrollBar *bar = verticalScrollBar();
    // Two glides would pull the bar in different directions. The animation deletes itself when it
    // stops and the QPointer then reads null, so a finished glide is skipped here.
    if (m_glide) {
        m_glide->stop();
    }
    m_glide = new QPropertyAnimation(bar, "value", this);
    m_glide->setDuration(kScrollMs);
    m_glide->setEasingCurve(QEasingCurve::OutCubic);
    m_glide->setStartValue(bar->value());
    m_glide->setEndValue(bar->maximum());
    m_glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void CustomerCartList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A taller viewport moves the build target down without any scrolling.
    buildVisible();
}

CustomerCartView::CustomerCartView(const CustomerDisplayPayload &payload, QWidget *parent)
    : QWidget(parent)
    , m_payload(payload)
    , m_headerBand(new QWidget(this))
    , m_title(new ElidedLabel(m_headerBand))
    , m_count(
          label({}, typeface(22, QFont::DemiBold), Qt::white, "customerCartCount", m_headerBand))
    , m_empty(label(QStringLiteral("No items yet"), typeface(24), QColor::fromRgba(kGrey),
          "customerCartEmpty", this))
    , m_list(new CustomerCartList(this))
    , m_totalsSlot(new QVBoxLayout)
    , m_totalBand(new QWidget(this))
    , m_totalAmount(
          label({}, typeface(34, QFont::Bold), Qt::white, "customerTotalAmount", m_totalBand))
{
    setObjectName(QStringLiteral("customerCart"));
    paintBackground(this, Qt::white);
    m_headerBand->setObjectName(QStringLiteral("customerCartBand"));
    m_title->setObjectName(QStringLiteral("customerCartTitle"));
    m_title->setFont(typeface(34, QFont::Bold));
    QPalette white = m_title->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(white);
    auto *header = new QHBoxLayout(m_headerBand);
    header->setContentsMargins(24, 18, 24, 18);
    // The title takes the free width and can be squeezed, so a long store name is cut before the
    // count is.
    header->addWidget(m_title, 1);
    header->addWidget(m_count);

    m_empty->setAlignment(Qt::AlignCenter);

    m_totalBand->setObjectName(QStringLiteral("customerTotalBand"));
    auto *total = new QHBoxLayout(m_totalBand);
    total->setContentsMargins(24, 16, 24, 16);
    total->addWidget(
        label(QStringLiteral("Total"), typeface(34, QFont::Bold), Qt::white, "customerTotalLabel"));
    total->addStretch(1);
    total->addWidget(m_totalAmount);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_headerBand);
    // The empty notice and the list have the same stretch, and render shows one of them at a time,
    // so the visible one gets all the height between the bands.
    column->addWidget(m_empty, 1);
    column->addWidget(m_list, 1);
    // An empty layout that holds the place between the list and the total band, where render puts
    // each new totals panel.
    column->addLayout(m_totalsSlot);
    column->addWidget(m_totalBand);
    render();
}

void CustomerCartView::setPayload(const CustomerDisplayPayload &payload)
{
    // Compared before m_payload is overwritten. A payload with the same line count and total
    // leaves the list at its scroll position.
    const bool moved = payload.cartItems.size() != m_payload.cartItems.size()
        || payload.total != m_payload.total;
    m_payload = payload;
    render();
    // The list is the timer's context object, so the queued call is dropped if the list is deleted
    // first.
    if (moved && !m_payload.cartItems.isEmpty()) {
        // After the next frame, once the new cards are laid out.
        QTimer::singleShot(0, m_list, &CustomerCartList::scrollToEnd);
    }
}

void CustomerCartView::render()
{
    const CustomerDisplayPayload &p = m_payload;
    const QColor brand = brandColour(p);
    paintBackground(m_headerBand, brand);
    paintBackground(m_totalBand, brand);
    m_title->setText(p.storeName.value_or(QStringLiteral("Your order")));
    const qsizetype lines = p.cartItems.size();
    // Counts cart lines, not quantities: 1 gives "1 item", 0 gives "0 items".
    m_count->setText(
        QString::number(lines) + (lines == 1 ? QStringLiteral(" item") : QStringLiteral(" items")));
    m_empty->setVisible(lines == 0);
    m_list->setVisible(lines > 0);
    m_list->setLines(p.cartItems, p.currencySymbol);
    // The panel fixes its rows in its constructor, so it is replaced rather than updated. Deleting
    // it also takes it out of the slot's layout; on the first render the pointer is null and
    // nothing happens.
    delete m_totals;
    m_totals = new CustomerTotalsPanel(
        p.subtotal, p.tax, p.discount, p.serviceCharge, p.currencySymbol, this);
    m_totalsSlot->addWidget(m_totals);
    m_totalAmount->setText(amountText(p.currencySymbol, p.total));
}
