#pragma once

#include "shared/components/design/pos_header_view.h"
#include "shared/header/store_times.h"
#include "shared/header/xz_reads_gate.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class AppConfig;
class BroadcastService;
class ShiftStatusService;
class StoreService;

// What the header of the main screens works with; root passes it to the pages.
struct HeaderPanelServices
{
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<BroadcastService> bus;
    std::shared_ptr<StoreService> store;
    std::shared_ptr<ShiftStatusService> shifts;
};

// The header of the order-taking screen, the order hub and the settings screen: gathers the
// store's times and the shift state for the header view and owns the actions behind it. The
// switches between screens and the lock go out on the bus; the time controls open the time
// picker and send the choice to the back office.
class HeaderPanel : public QWidget
{
    Q_OBJECT
public:
    HeaderPanel(HeaderPanelServices services, PosHeaderMode mode, QWidget *parent = nullptr);

    PosHeaderView *view() const { return m_view; }
    // Reads the values again and redraws.
    void refresh();

    // Opens the time picker and applies the choice; the toast tells how it went.
    QCoro::Task<void> pickTime(StoreTimeKind kind);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PosHeaderModel model();

    HeaderPanelServices m_services;
    PosHeaderMode m_mode;
    PosHeaderView *m_view;
    XzReadsGate *m_xzReads;
};
