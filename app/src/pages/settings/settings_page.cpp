/*
 * Hosts the settings header and shell and decides what the shell shows. Every change of section or
 * of the open-delivery count goes through rebuild(), which redraws the rail, panel header and
 * actions from the configuration but replaces the body only when the section differs from the one
 * in place. The PrintersController made here outlives a single printers tab: the header's discover
 * button calls it, the tab binds its own refresh to it, and its busy signal drives the button's
 * state. Counting deliveries is asynchronous, so the page first appears without a badge and is
 * rebuilt when the count is known.
 */
#include "pages/settings/settings_page.h"

#include "config/app_config.h"
#include "pages/settings/kitchen_tab.h"
#include "pages/settings/menu_settings_tab.h"
#include "pages/settings/model/printers_controller.h"
#include "pages/settings/peripherals_tab.h"
#include "pages/settings/pos_settings_shell.h"
#include "pages/settings/printers_tab.h"
#include "pages/settings/terminal_tab.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_record.h"
#include "shared/components/design/pos_badges.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/print_history_view.h"
#include "theme/pos_colors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kXzOnlyFromCreate
    = QStringLiteral("XZ Reads is only available from the Create Order screen");
constexpr std::chrono::milliseconds kXzOnlyTime { 4000 };

// A discovery's failure is shown by the printers tab; nothing is left to do with it here.
QCoro::Task<void> discoverQuietly(QPointer<PrintersController> controller)
{
    // The controller is dereferenced before the first wait, so the caller must check that it still
    // exists. Catching everything keeps a failed discovery from leaving through the task that the
    // click handler started.
    try {
        co_await controller->discover();
    } catch (...) { }
}

} // namespace

SettingsPage::SettingsPage(
    HeaderPanelServices header, SettingsPageServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tab(settings_page::lastTab())
    , m_controller(new PrintersController(this))
{
    setObjectName(QStringLiteral("settingsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new HeaderPanel(std::move(header), PosHeaderMode::settings, this);
    layout->addWidget(m_header);
    HeaderPanelSettings headerSettings;
    // The X and Z reads belong to the order-taking screen.
    const QPointer<SettingsPage> self(this);
    headerSettings.onShowXZReads = [self](std::optional<Shift>) {
        if (self) {
            PosToast::showFor(self.data(), kXzOnlyFromCreate, PosToastKind::info, kXzOnlyTime);
        }
    };
    m_header->setSettings(std::move(headerSettings));
    m_shell = new PosSettingsShell(this);
    m_shell->onSelect = [this](const QString &id) { select(id); };
    layout->addWidget(m_shell, 1);
    // The discover button is recreated by each rebuild on the printers tab and absent elsewhere,
    // so the handler goes through m_discover instead of capturing one button.
    connect(m_controller, &PrintersController::busyChanged, this, [this](bool busy) {
        if (m_discover) {
            m_discover->setEnabled(!busy);
            m_discover->setLoading(busy);
        }
    });
    // The first call finds m_bodyTab empty and therefore builds a body for whichever section was
    // restored. The count follows, since it ends in another rebuild() that needs the shell in
    // place.
    rebuild();
    QCoro::connect(countOpenDeliveries(), this, [] {});
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::select(const QString &id)
{
    const std::optional<SettingsTab> tab = settings_page::tabFromId(id);
    if (!tab) {
        return;
    }
    // Both the page's tab and the remembered one are set before rebuild(), which reads m_tab.
    // Choosing the section already shown keeps its body and only renders it again.
    m_tab = *tab;
    settings_page::setLastTab(*tab);
    rebuild();
}

void SettingsPage::rebuild()
{
    const AppConfig &config = *m_services.config;
    const settings_page::SyncLine sync = settings_page::syncLine(config);
    m_shell->setRail(settings_page::sections(config), settings_page::tabId(m_tab), sync.text,
        settings_page::kManagedNote, sync.tone);
    const settings_page::TabTexts texts = settings_page::tabTexts(m_tab);
    m_shell->setPanelHeader(texts.title, texts.subtitle, buildActions());
    // Comparing with the section of the current body, not the previous selection, lets rebuild()
    // run at any time without discarding work in progress. For example, when a delivery count
    // arrives while the printers tab is open, the header gets its badge and the tab's cards stay
    // as they are.
    if (m_bodyTab != m_tab) {
        m_bodyTab = m_tab;
        m_shell->setBody(buildBody(m_tab));
    } else {
        // The section keeps what it is doing and shows the terminal's settings as they are now.
        renderBody();
    }
}

QWidget *SettingsPage::buildBody(SettingsTab tab)
{
    const SettingsPageServices &s = m_services;
    switch (tab) {
    case SettingsTab::peripherals:
        return new Peripherals({ s.config, s.printers, s.drawer, s.cardReaders });
    case SettingsTab::printers:
        return new PrintersTab(s.config, s.printers, m_controller,
            s.jspmChecker ? s.jspmChecker() : JspmChecker::production(), s.auth);
    case SettingsTab::kitchen:
        return new Kitchen(s.config);
    case SettingsTab::terminal:
        return new Terminal({ s.config, s.bus, s.auth, s.refreshTerminal, s.osName, s.onUnpaired });
    case SettingsTab::menu:
        return new MenuSettings({ s.config, s.menu, s.menuSync });
    }
    // Reached only by a value outside the listed sections; an empty widget still gives the shell a
    // body to show.
    return new QWidget;
}

void SettingsPage::renderBody()
{
    QWidget *body = m_shell->body();
    // A printers or menu body matches none of these casts and is left untouched.
    if (auto *peripherals = qobject_cast<Peripherals *>(body)) {
        peripherals->render();
    } else if (auto *kitchen = qobject_cast<Kitchen *>(body)) {
        kitchen->render();
    } else if (auto *terminal = qobject_cast<Terminal *>(body)) {
        terminal->render();
    }
}

QList<QWidget *> SettingsPage::buildActions()
{
    if (m_tab != SettingsTab::printers) {
        // Clearing the pointer makes the busy handler skip the button of the header that is being
        // replaced.
        m_discover = nullptr;
        return {};
    }
    auto *history
        = new PosButton(QStringLiteral("Print history"), PosButtonKind::outline, PosButtonSize::sm);
    history->setObjectName(QStringLiteral("printHistoryButton"));
    history->setLeadingIcon(PosIcon::schedule);
    connect(history, &PosPressable::clicked, this,
        [this] { QCoro::connect(showPrintHistory(), this, [] {}); });
    QWidget *historyAction = history;
    // The badge needs a row of its own beside the button, so the action becomes a wrapper widget.
    // With no open deliveries the plain button is returned instead.
    if (m_openDeliveries >= 1) {
        historyAction = new QWidget;
        auto *row = new QHBoxLayout(historyAction);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        history->setParent(historyAction);
        row->addWidget(history);
        const PosToneColors tone = posToneColors(PosStatusTone::negative);
        auto *count
            = new PosCountBadge(m_openDeliveries, tone.dot, PosColors::white, 18, historyAction);
        count->setObjectName(QStringLiteral("openDeliveriesCount"));
        row->addWidget(count);
    }
    m_discover = new PosButton(
        QStringLiteral("Discover printers"), PosButtonKind::outline, PosButtonSize::sm);
    m_discover->setObjectName(QStringLiteral("discoverPrintersButton"));
    m_discover->setLeadingIcon(PosIcon::search);
    // A rebuild can happen in the middle of a discovery, and busyChanged reports only changes, so
    // the new button has to take the current state itself.
    m_discover->setEnabled(!m_controller->busy());
    m_discover->setLoading(m_controller->busy());
    const QPointer<PrintersController> controller(m_controller);
    connect(m_discover, &PosPressable::clicked, this, [this, controller] {
        if (controller) {
            QCoro::connect(discoverQuietly(controller), this, [] {});
        }
    });
    return { historyAction, m_discover };
}

QCoro::Task<void> SettingsPage::countOpenDeliveries()
{
    const QPointer<SettingsPage> self(this);
    int open = 0;
    try {
        // The local shared pointer keeps the service alive across the wait, even if the page is
        // destroyed meanwhile. The tally also stays local until the guard has been checked: with
        // five records of which two are open, m_openDeliveries becomes 2 only after the whole list
        // was read.
        const std::shared_ptr<PrinterService> printers = m_services.printers();
        const QList<PrintDeliveryRecord> records = co_await printers->getPrintDeliveries();
        for (const PrintDeliveryRecord &r : records) {
            if (isOpenPrintDelivery(r.status)) {
                ++open;
            }
        }
    } catch (...) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    m_openDeliveries = open;
    rebuild();
}

QCoro::Task<void> SettingsPage::showPrintHistory()
{
    const QPointer<SettingsPage> self(this);
    const std::shared_ptr<PrinterService> printers = m_services.printers();
    // The leading :: selects the free function; without it the name would resolve to this member,
    // which takes no arguments. The recount afterwards brings the badge up to date with what the
    // ledger holds once the history view has finished.
    co_await ::showPrintHistory(this, printers);
    if (self) {
        co_await countOpenDeliveries();
    }
}
