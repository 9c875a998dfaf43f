/*
 * Supplies the settings page with its tabs, their texts and status marks, and the line about the
 * last sync, read from the configuration at the time of the call. sections() uses
 * printersToSetUp() for the mark on the printers tab and tabId() for the ids, which tabFromId()
 * turns back into tabs. The terminal's details may be null, which counts as no optional roles, no
 * training and no sync. The one piece of state kept between calls is the last opened tab.
 */
#include "pages/settings/model/settings_page_state.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"

namespace settings_page {

namespace {

// Lives as long as the process and is not saved here, so a restart begins at peripherals again.
SettingsTab g_lastTab = SettingsTab::peripherals;

bool missing(const std::optional<QString> &address)
{
    return !address || address->isEmpty();
}

bool on(const std::optional<bool> &flag)
{
    return flag.value_or(false);
}

} // namespace

QString tabId(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::peripherals:
        return QStringLiteral("peripherals");
    case SettingsTab::printers:
        return QStringLiteral("printers");
    case SettingsTab::kitchen:
        return QStringLiteral("kitchen");
    case SettingsTab::terminal:
        return QStringLiteral("terminal");
    case SettingsTab::menu:
        return QStringLiteral("menu");
    }
    return {};
}

std::optional<SettingsTab> tabFromId(const QString &id)
{
    // Searches by tabId(), so the two directions cannot disagree, but a new tab has to be added to
    // this list to be found. The match is exact: "kitchen" is found, "Kitchen" gives none.
    for (const SettingsTab tab : { SettingsTab::peripherals, SettingsTab::printers,
             SettingsTab::kitchen, SettingsTab::terminal, SettingsTab::menu }) {
        if (tabId(tab) == id) {
            return tab;
        }
    }
    return std::nullopt;
}

SettingsTab lastTab()
{
    return g_lastTab;
}

void setLastTab(SettingsTab tab)
{
    g_lastTab = tab;
}

int printersToSetUp(const AppConfig &config)
{
    // The customer receipt role always exists, so it counts even without terminal details; the
    // others count only when their flag is on. With no customer address, a saved dispatch address,
    // labels off and one of three kitchen stations unset, the result is 1 + 0 + 0 + 1 = 2.
    int count = missing(config.customerPrinterIp()) ? 1 : 0;
    const std::shared_ptr<TerminalDetails> &terminal = config.terminalDetails();
    if (!terminal) {
        return count;
    }
    if (on(terminal->dispatchPrinter) && missing(config.dispatchPrinterIp())) {
        ++count;
    }
    if (on(terminal->labelPrinter)) {
        const QList<LabelPrinter> labels = terminal->labelPrinters.value_or(QList<LabelPrinter>());
        // Follows PrintersTabController::roles(): an empty list stands for one role with the
        // terminal-wide address, and the loop below then adds nothing. The two must change
        // together, or the count would not fit the cards.
        if (labels.isEmpty()) {
            count += missing(config.labelPrinterIp()) ? 1 : 0;
        }
        for (const LabelPrinter &printer : labels) {
            count += missing(config.labelPrinterIpById().value(printer.id)) ? 1 : 0;
        }
    }
    if (on(terminal->kitchen)) {
        for (const KitchenPrinter &printer :
            terminal->kitchenPrinters.value_or(QList<KitchenPrinter>())) {
            count += missing(config.kitchenPrinterIps().value(printer.id)) ? 1 : 0;
        }
    }
    return count;
}

QList<PosSettingsSection> sections(const AppConfig &config)
{
    const std::shared_ptr<TerminalDetails> &terminal = config.terminalDetails();
    const bool kitchen = terminal && on(terminal->kitchen);
    const bool training = terminal && on(terminal->trainingMode);
    const int toSetUp = printersToSetUp(config);
    // The list order is the order handed to the page. A missing card reader asks for attention,
    // while the printers entry turns positive at a count of 0 and otherwise carries its number
    // without a tone. Training mode is marked for attention although nothing has failed.
    return {
        { tabId(SettingsTab::peripherals), QStringLiteral("Peripherals"), PosIcon::settings,
            config.cardReaderSelection() ? PosStatusTone::positive : PosStatusTone::attention,
            std::nullopt },
        { tabId(SettingsTab::printers), QStringLiteral("Printers"), PosIcon::print,
            toSetUp == 0 ? std::optional(PosStatusTone::positive) : std::nullopt, toSetUp },
        { tabId(SettingsTab::kitchen), QStringLiteral("Kitchen"), PosIcon::restaurantMenu,
            kitchen ? std::optional(PosStatusTone::positive) : std::nullopt, std::nullopt },
        { tabId(SettingsTab::terminal), QStringLiteral("Terminal"), PosIcon::pointOfSale,
            training ? std::optional(PosStatusTone::attention) : std::nullopt, std::nullopt },
        { tabId(SettingsTab::menu), QStringLiteral("Menu"), PosIcon::grid, std::nullopt,
            std::nullopt },
    };
}

TabTexts tabTexts(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::peripherals:
        return { QStringLiteral("Peripherals"),
            QStringLiteral("Cash drawer and card reader for this till") };
    case SettingsTab::printers:
        return { QStringLiteral("Printers"),
            QStringLiteral("Which device each receipt type goes to on this till. Roles and "
                           "kitchen stations come from Back Office.") };
    case SettingsTab::kitchen:
        return { QStringLiteral("Kitchen"),
            QStringLiteral("How orders reach the kitchen from this till \u00b7 managed in Back "
                           "Office") };
    case SettingsTab::terminal:
        return { QStringLiteral("Terminal"), QStringLiteral("This till's registration and sync") };
    case SettingsTab::menu:
        return { QStringLiteral("Menu"),
            QStringLiteral("The menu is cached on this till for instant loading") };
    }
    return {};
}

SyncLine syncLine(const AppConfig &config)
{
    const std::shared_ptr<TerminalDetails> &terminal = config.terminalDetails();
    // The time is converted to the till's own zone: a sync at 12:05 UTC reads "Settings synced
    // 14:05" on a till two hours ahead. The date is not part of the text.
    if (terminal && terminal->lastSynced) {
        return { QStringLiteral("Settings synced ")
                + terminal->lastSynced->toLocalTime().toString(QStringLiteral("HH:mm")),
            PosStatusTone::positive };
    }
    return { QStringLiteral("Settings not synced yet"), std::nullopt };
}

} // namespace settings_page
