// The menu area's own views of the order-taking screen: the spinner while the menu loads and the
// failure with its Retry.
#include "pages/create_order/create_order_page.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_spinner.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One size for the spinner and the failure icon, so the mark in the middle keeps its size when
// loading turns into a failure.
constexpr qreal kMenuStatusIconSize = 36;

} // namespace

// Makes the view as a child of the menu stack, which must exist by then, and leaves placing it to
// the caller. The equal stretches above and below keep the content centred at whatever height the
// stack has.
QWidget *CreateOrderPage::buildLoadingView()
{
    m_loadingView = new QWidget(m_menuStack);
    m_loadingView->setObjectName(QStringLiteral("createOrderMenuLoading"));
    auto *layout = new QVBoxLayout(m_loadingView);
    layout->addStretch(1);
    layout->addWidget(new PosSpinner(kMenuStatusIconSize, m_loadingView), 0, Qt::AlignCenter);
    auto *text = posStyledLabel(tr("Loading..."), PosText::body(), m_loadingView);
    text->setObjectName(QStringLiteral("createOrderMenuLoadingText"));
    layout->addWidget(text, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return m_loadingView;
}

QWidget *CreateOrderPage::buildErrorView()
{
    m_errorView = new QWidget(m_menuStack);
    m_errorView->setObjectName(QStringLiteral("createOrderMenuError"));
    auto *layout = new QVBoxLayout(m_errorView);
    layout->addStretch(1);
    auto *icon = posStyledLabel(QString(PosIcons::glyph(PosIcon::errorCircle)),
        PosText::display().withColor(PosColors::danger), m_errorView);
    // Set after the label is styled, so the icon font replaces the text style's font while the
    // danger colour stays.
    icon->setFont(PosIcons::font(kMenuStatusIconSize));
    icon->setObjectName(QStringLiteral("createOrderMenuErrorIcon"));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    auto *title = posStyledLabel(tr("Unable to load menu"), PosText::title(), m_errorView);
    title->setObjectName(QStringLiteral("createOrderMenuErrorTitle"));
    layout->addWidget(title, 0, Qt::AlignCenter);
    // Starts empty and is kept as a member, so the reason for a failure can be filled in later
    // without building the view again.
    m_errorText = new QLabel(m_errorView);
    m_errorText->setObjectName(QStringLiteral("createOrderMenuErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    // Added without an alignment, unlike its neighbours: the label then gets the full width of the
    // column, and long text wraps there instead of at a narrow size hint.
    layout->addWidget(m_errorText);
    auto *retry
        = new PosButton(tr("Retry"), PosButtonKind::primary, PosButtonSize::md, m_errorView);
    retry->setObjectName(QStringLiteral("createOrderMenuRetry"));
    // The state is looked up at the tap, not when the view is built.
    connect(retry, &PosButton::clicked, this, [this] { m_state->retryMenu(); });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return m_errorView;
}
