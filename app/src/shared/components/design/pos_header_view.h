#pragma once

#include "theme/pos_layout.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Which screen the header serves.
enum class PosHeaderMode { create, track, settings };
// The order-mode segments of the order-taking screen.
enum class PosOrderMode { phone, takeaway, table };

// Everything the header shows and every action behind its controls; the caller sets it again
// whenever a value changes. An absent action makes its control do nothing.
struct PosHeaderModel
{
    PosHeaderMode mode = PosHeaderMode::create;
    std::function<void()> onQuickLinks;
    std::optional<PosOrderMode> orderMode; // takeaway when absent
    std::function<void(PosOrderMode)> onOrderMode;
    QPointer<QWidget> search; // the screen's search field; not shown in settings mode
    std::optional<QString> storeName;
    std::optional<QString> terminalName;
    std::optional<QString> prepTime; // minutes
    bool prepPaused = false;
    std::function<void()> onPrepTime;
    std::optional<QString> deliveryTime; // minutes
    bool deliveryPaused = false;
    std::function<void()> onDeliveryTime;
    bool shiftOpen = false;
    bool shiftChecking = false;
    std::function<void()> onShift;
    bool readerConnected = false;
    std::function<void()> onReader;
    std::function<void()> onSettings;
    std::function<void()> onLock;
    std::function<void()> onExit;
    std::function<void()> onPrimary;
    bool hasNewOrder = false;
};

// The top bar of the order-taking screen, the order hub and the settings screen: the logo, the
// screen's leading controls, its search field, the prep and delivery time controls, the till
// shift control (order taking only), the card reader, settings, lock and exit buttons and the
// button that switches between taking orders and the order hub. Windows at least 1080 wide get
// labelled chips for the times and the shift; narrower ones a joint time control and a shift
// icon button. A pure view.
class PosHeaderView : public QWidget
{
    Q_OBJECT
public:
    explicit PosHeaderView(QWidget *parent = nullptr);
    ~PosHeaderView() override;

    void setContent(const PosLayout &layout, PosHeaderModel model);
    const PosHeaderModel &model() const { return m_model; }
    const PosLayout &posLayout() const { return m_layout; }

    // How a time is announced: "Prep time 20 minutes", "Prep time unknown minutes", "Prep paused"
    // (chips) or "Prep time paused" (joint control).
    static QString chipAnnouncement(
        const QString &prefix, const std::optional<QString> &minutes, bool paused);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    PosLayout m_layout { QSizeF(1280, 800) };
    PosHeaderModel m_model;
};
