/*
 * Shows the till's printing roles in two side-by-side columns, receipts on the left and kitchen
 * stations on the right, under a top strip of notices. The cards are created once in build() from
 * the roles m_tab reports; after that, rolesChanged leads to refreshCards(), which feeds new data
 * into the existing cards instead of making new ones. Discovery can also be started from outside,
 * because the constructor binds a callback on the shared PrintersController that runs this tab's
 * refreshPrinters(). The built-in printer is looked up separately, and its notice joins the top
 * strip once the answer arrives.
 */
#include "pages/settings/printers_tab.h"

#include "config/app_config.h"
#include "pages/settings/model/printers_controller.h"
#include "pages/settings/printer_card.h"
#include "peripheral/printer_service.h"
#include "shared/components/design/settings/pos_notice.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = posStyledLabel(text, PosText::caption(), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The order of members matters here: m_ui is built from m_config and m_auth, and m_tab in turn
// takes m_ui, so moving these declarations in the class would hand over members that are not yet
// constructed.
PrintersTab::PrintersTab(std::shared_ptr<AppConfig> config,
    std::function<std::shared_ptr<PrinterService>()> printers, PrintersController *controller,
    JspmChecker jspm, std::shared_ptr<AuthService> auth, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_printers(std::move(printers))
    , m_auth(std::move(auth))
    , m_controller(controller)
    , m_ui(this, m_config, m_auth)
    , m_tab(new PrintersTabController(m_config, m_printers, m_ui, this))
{
    setObjectName(QStringLiteral("printersTab"));
    connect(m_tab, &PrintersTabController::rolesChanged, this, &PrintersTab::refreshCards);
    build(std::move(jspm));
    if (m_controller) {
        // The callback is held by a controller this tab does not own, so it captures a guarded
        // pointer and does nothing once the tab is gone.
        const QPointer<PrintersTab> self(this);
        m_controller->bindRefresh([self]() -> QCoro::Task<void> {
            if (self) {
                co_await self->refreshPrinters();
            }
        });
    }
    // Started after build(), because the coroutine runs at once up to its first wait and later
    // adds to m_top, which build() creates.
    QCoro::connect(showBuiltInPrinter(), this, [] {});
}

PrintersTab::~PrintersTab()
{
    // The controller may be destroyed before this tab when the page is torn down; the guarded
    // pointer then reads null and there is nothing to unbind.
    if (m_controller) {
        m_controller->unbindRefresh();
    }
}

PrinterCard *PrintersTab::card(const QString &name) const
{
    // Role names act as the key between cards and printers; the first match wins, and an unknown
    // name gives nullptr.
    for (PrinterCard *c : m_cards) {
        if (c->printer().name == name) {
            return c;
        }
    }
    return nullptr;
}

void PrintersTab::build(JspmChecker jspm)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_top = new QVBoxLayout;
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(12);
    m_top->addWidget(new JspmStatusBanner(std::move(jspm), this));
    column->addLayout(m_top);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(20);
    const auto side = [this, columns](const QString &overline, bool kitchen) {
        auto *box = new QWidget(this);
        auto *list = new QVBoxLayout(box);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(12);
        list->addWidget(posStyledLabel(overline, PosText::overline(), box));
        const QList<Printer> printers = m_tab->roles(kitchen);
        for (const Printer &p : printers) {
            auto *card = new PrinterCard(p, m_config, m_printers, m_auth, box);
            m_cards.append(card);
            list->addWidget(card);
        }
        if (kitchen && printers.isEmpty()) {
            PosNotice::Options dashed;
            dashed.dashed = true;
            auto *notice = new PosNotice(QStringLiteral("Kitchen printing is off for this "
                                                        "terminal. Turn it on in Back Office "
                                                        "\u203a Terminals."),
                PosStatusTone::neutral, dashed, box);
            notice->setObjectName(QStringLiteral("kitchenOffNotice"));
            list->addWidget(notice);
        }
        list->addWidget(caption(kitchen
                ? QStringLiteral("Add or rename stations, or change which categories they print, "
                                 "in Back Office \u203a Terminals \u203a Kitchen printers.")
                : QStringLiteral("Choosing a printer saves immediately on this till only. Paper "
                                 "size is 80mm for receipts."),
            box));
        // The stretch keeps the cards at the top when the other column is taller.
        list->addStretch(1);
        columns->addWidget(box, 1);
    };
    side(QStringLiteral("RECEIPTS"), false);
    side(QStringLiteral("KITCHEN STATIONS \u00b7 ROUTED BY CATEGORY"), true);
    column->addLayout(columns);
    column->addStretch(1);
}

void PrintersTab::refreshCards()
{
    // Both role groups are joined so that one pass serves the cards of both columns. A card whose
    // name is not among the inputs keeps the printer it had.
    QList<Printer> inputs = m_tab->roles(false) + m_tab->roles(true);
    for (PrinterCard *card : m_cards) {
        for (Printer &p : inputs) {
            if (p.name == card->printer().name) {
                card->setPrinter(std::move(p));
                // The matched input has just been moved into the card, so the search must end
                // here.
                break;
            }
        }
    }
}

QCoro::Task<void> PrintersTab::showBuiltInPrinter()
{
    const QPointer<PrintersTab> self(this);
    QCoro::Task<std::optional<BuiltInPrinterNotice>> asked = m_tab->builtInPrinter();
    const std::optional<BuiltInPrinterNotice> builtIn = co_await std::move(asked);
    // The tab may have been closed during the wait, so the guard is tested before any member is
    // touched. No result means no notice at all, whereas a printer reported as unavailable still
    // gets one, in the attention tone.
    if (!self || !builtIn) {
        co_return;
    }
    PosNotice::Options options;
    options.caption = QStringLiteral("Android only");
    auto *notice = new PosNotice(builtIn->text,
        builtIn->available ? PosStatusTone::positive : PosStatusTone::attention, options, this);
    notice->setObjectName(QStringLiteral("sunmiNotice"));
    m_top->addWidget(notice);
}
