/*
 * Keeps a status bar up to date from the connectivity stream, the configuration and a one-second
 * timer. Every trigger ends in tick(), which works out a complete model and hands it to the view,
 * so nothing is updated piecemeal. A resize is the exception: it reuses the model the view already
 * has and changes only the layout.
 */
#include "shared/components/status_bar_panel.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "shared/components/design/pos_status_bar_view.h"
#include "shared/status_bar/status_bar_texts.h"
#include "theme/pos_layout.h"
#include "utils/clock.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// Starts from the last known connectivity, so the first tick() has a status to show before the
// stream delivers anything.
StatusBarPanel::StatusBarPanel(
    std::shared_ptr<AppConfig> config, std::optional<QString> orderId, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_orderId(std::move(orderId))
    , m_status(CacheOrderService::lastConnectivityStatus())
    , m_view(new PosStatusBarView(this))
    , m_clock(new QTimer(this))
{
    setObjectName(QStringLiteral("statusBarPanel"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);

    // The listener holds a guarded pointer, so a status delivered after the panel is gone is
    // ignored.
    const QPointer<StatusBarPanel> self(this);
    m_subscription = CacheOrderService::connectivityStatus().listen([self](ConnectivityStatus s) {
        if (self) {
            self->m_status = s;
            self->tick();
        }
    });
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &StatusBarPanel::tick);
    m_clock->start();
    tick();
}

StatusBarPanel::~StatusBarPanel() = default;

// Redraws at once rather than leaving the old order on screen until the next second.
void StatusBarPanel::setOrderId(std::optional<QString> orderId)
{
    m_orderId = std::move(orderId);
    tick();
}

PosStatusBarModel StatusBarPanel::currentModel() const
{
    // Read once and used for both the offline wait and the clock text, so the two agree within one
    // redraw.
    const QDateTime now = Clock::instance().now();
    PosStatusBarModel model;
    const auto online
        = status_bar::onlineState(m_status, CacheOrderService::disconnectedSince(), now);
    model.online = online.online;
    model.waited = online.waited;
    if (m_config) {
        const auto api
            = status_bar::apiState(m_config->lastStatusCode(), m_config->lastStatusMessage());
        model.apiOk = api.ok;
        model.apiText = api.text;
        const TerminalDetails *terminal = m_config->terminalDetails().get();
        model.placeText = status_bar::placeText(terminal);
        model.placeTextCompact = status_bar::placeTextCompact(terminal);
        model.userName = status_bar::userText(m_config->user().get());
        // Package information can be absent, in which case the version text stays at its default.
        if (m_config->packageInfo()) {
            model.versionText = QStringLiteral("v") + m_config->packageInfo()->version;
        }
    } else {
        // Without a configuration only this text is set; the place, user and version keep the
        // model's defaults.
        model.apiText = QStringLiteral("API OK");
    }
    model.orderText = status_bar::orderText(m_orderId);
    model.clockText = status_bar::clockText(now);
    return model;
}

void StatusBarPanel::tick()
{
    m_view->setContent(PosLayout::of(this), currentModel());
}

void StatusBarPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The look depends on the window's size class; redraw only when that moved.
    const PosLayout layout = PosLayout::of(this);
    if (layout != m_view->posLayout()) {
        m_view->setContent(layout, m_view->model());
    }
}
