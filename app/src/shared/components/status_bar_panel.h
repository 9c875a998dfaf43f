#pragma once

#include "cache/connectivity_status.h"
#include "utils/broadcast_stream.h"

#include <QWidget>

#include <memory>
#include <optional>

class AppConfig;
class PosStatusBarView;
class QTimer;
struct PosStatusBarModel;

// The status bar of the order screens: follows the orders channel and ticks a clock once a
// second, and on every change hands the view freshly worked-out texts (the terminal, the user,
// the last server answer, the order and the version are read from the configuration each time).
// The time comes from the process clock, so tests move it by hand and call tick().
class StatusBarPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBarPanel(std::shared_ptr<AppConfig> config,
        std::optional<QString> orderId = std::nullopt, QWidget *parent = nullptr);
    ~StatusBarPanel() override;

    void setOrderId(std::optional<QString> orderId);
    // What the clock timer runs every second: read everything again and redraw.
    void tick();

    PosStatusBarView *view() const { return m_view; }
    PosStatusBarModel currentModel() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<AppConfig> m_config;
    std::optional<QString> m_orderId;
    std::optional<ConnectivityStatus> m_status;
    BroadcastStream<ConnectivityStatus>::Subscription m_subscription;
    PosStatusBarView *m_view;
    QTimer *m_clock;
};
