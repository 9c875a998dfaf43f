/*
 * Builds the cash drawer and customer receipt cards from the terminal's settings and adds the card
 * readers to the same column. render() replaces the cards, including the drawer button that
 * m_openDrawer points to, and ends in showOpening() to bring the new button up to date. A tap on
 * the button goes to the controller, whose changed signal runs showOpening() alone, so an opening
 * in progress alters the button without rebuilding the cards.
 */
#include "pages/settings/peripherals_tab.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "shared/components/design/settings/pos_setting_rows.h"

#include <QVBoxLayout>

namespace {

// Borrows only the value text and tone of a flag row, so an unset setting takes the same mapping
// as on and off; the tone is read unchecked, so flag() must supply one.
QWidget *onOffPill(const std::optional<bool> &setting)
{
    const PosSettingRowData row = PosSettingRowData::flag(QString(), setting, QString());
    return posSettingPill(row.value, *row.tone);
}

} // namespace

// The later members are initialised from m_services because the parameter has been moved from by
// then.
Peripherals::Peripherals(Services services, QWidget *parent)
    : SettingsSection(QStringLiteral("peripheralsTab"), parent)
    , m_services(std::move(services))
    , m_ui(this, m_services.config, nullptr)
    , m_controller(
          new PeripheralsController({ m_services.config,
                                        PeripheralsController::pulseThrough(m_services.config,
                                            m_services.printers, m_services.drawer) },
              m_ui, this))
{
    connect(m_controller, &PeripheralsController::changed, this, &Peripherals::showOpening);
    render();
    // Created here and not in render(), so showing the settings again does not build a second set
    // of readers.
    column()->insertWidget(1, new CardReaders(m_services.config, m_services.cardReaders, this));
}

void Peripherals::render()
{
    auto *cards = new QWidget;
    auto *list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    const std::shared_ptr<TerminalDetails> &terminal = m_services.config->terminalDetails();
    // Without terminal details each setting reads as unset, not as off.
    const auto setting = [&terminal](std::optional<bool> TerminalDetails::*member) {
        return terminal ? (*terminal).*member : std::nullopt;
    };

    m_openDrawer
        = new PosButton(QStringLiteral("Open drawer"), PosButtonKind::outline, PosButtonSize::sm);
    m_openDrawer->setObjectName(QStringLiteral("openDrawerButton"));
    connect(m_openDrawer, &PosPressable::clicked, this,
        [this] { QCoro::connect(openCashDrawer(), this, [] {}); });
    PosSettingRowCard::Options drawer;
    drawer.trailing
        = { onOffPill(setting(&TerminalDetails::kickCashDrawer)), new PosManagedTag, m_openDrawer };
    auto *drawerCard = new PosSettingRowCard(QStringLiteral("Cash drawer"),
        QStringLiteral("Kicks open on cash payments \u00b7 via the customer receipt printer"),
        std::move(drawer), cards);
    drawerCard->setObjectName(QStringLiteral("cashDrawerCard"));
    list->addWidget(drawerCard);

    PosSettingRowCard::Options receipt;
    receipt.trailing = { onOffPill(setting(&TerminalDetails::customerReceipt)), new PosManagedTag };
    auto *receiptCard = new PosSettingRowCard(QStringLiteral("Customer receipt"),
        QStringLiteral("Prints automatically after every payment"), std::move(receipt), cards);
    receiptCard->setObjectName(QStringLiteral("customerReceiptCard"));
    list->addWidget(receiptCard);

    replaceContent(cards);
    showOpening();
}

void Peripherals::showOpening()
{
    const bool opening = m_controller->openingDrawer();
    m_openDrawer->setEnabled(!opening);
    m_openDrawer->setLoading(opening);
}
