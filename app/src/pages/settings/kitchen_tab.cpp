/*
 * Builds the Kitchen section from the terminal details held by AppConfig. The constructor renders
 * once, and each later call of render reads the details again and swaps in a freshly built widget.
 * The content is either a notice that kitchen printing is off or a list of read-only rows.
 */
#include "pages/settings/kitchen_tab.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/design/settings/pos_setting_rows.h"

Kitchen::Kitchen(std::shared_ptr<AppConfig> config, QWidget *parent)
    : SettingsSection(QStringLiteral("kitchenTab"), parent)
    , m_config(std::move(config))
{
    render();
}

void Kitchen::render()
{
    const std::shared_ptr<TerminalDetails> &terminal = m_config->terminalDetails();
    QWidget *content = nullptr;
    // Missing details and an unset kitchen flag count as off, so the rows below can rely on
    // terminal being non-null.
    if (!terminal || !terminal->kitchen.value_or(false)) {
        PosNotice::Options dashed;
        dashed.dashed = true;
        content = new PosNotice(QStringLiteral("Kitchen printing is off for this terminal. Turn "
                                               "it on in Back Office \u203a Terminals."),
            PosStatusTone::neutral, dashed, nullptr);
        content->setObjectName(QStringLiteral("kitchenOffNotice"));
    } else {
        // A missing printer list counts as zero. Only one printer takes the singular: none gives
        // "0 stations configured", two give "2 stations configured".
        const qsizetype stations
            = terminal->kitchenPrinters.value_or(QList<KitchenPrinter>()).size();
        const QString configured = stations == 1
            ? QStringLiteral("1 station configured")
            : QString::number(stations) + QStringLiteral(" stations configured");
        content = new PosSettingRows({
            PosSettingRowData::flag(
                QStringLiteral("Kitchen printing"), terminal->kitchen, configured),
            PosSettingRowData::flag(QStringLiteral("Auto print on send"),
                terminal->kitchenAutoPrint,
                QStringLiteral("Tickets print as soon as an order is sent")),
            PosSettingRowData::flag(QStringLiteral("Auto-fire web orders"),
                terminal->autoFireWebOrders,
                QStringLiteral("Website and app orders go to the kitchen without a tap")),
            PosSettingRowData::flag(QStringLiteral("Auto select"), terminal->kitchenAutoSelect,
                QStringLiteral("Opens the newest order on Track")),
        });
        content->setObjectName(QStringLiteral("kitchenRows"));
    }
    // Both branches end here, so content is set whichever was taken.
    replaceContent(content);
}
