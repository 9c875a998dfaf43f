#include "pages/settings/peripherals_tab.h"

#include "config/app_config.h"
#include "peripheral/printer_service.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "shared/components/design/settings/pos_setting_rows.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// How long this section's messages stay up.
constexpr std::chrono::milliseconds kPeripheralsSnackTime = 5s;

QWidget *onOffPill(const std::optional<bool> &setting)
{
    const PosSettingRowData row = PosSettingRowData::flag(QString(), setting, QString());
    return posSettingPill(row.value, *row.tone);
}

} // namespace

Peripherals::Peripherals(Services services, QWidget *parent)
    : SettingsSection(QStringLiteral("peripheralsTab"), parent)
    , m_services(std::move(services))
{
    render();
    column()->insertWidget(1, new CardReaders(m_services.config, m_services.cardReaders, this));
}

void Peripherals::render()
{
    auto *cards = new QWidget;
    auto *list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    const std::shared_ptr<TerminalDetails> &terminal = m_services.config->terminalDetails();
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
    setOpening(m_openingDrawer);
}

void Peripherals::setOpening(bool opening)
{
    m_openingDrawer = opening;
    m_openDrawer->setEnabled(!opening);
    m_openDrawer->setLoading(opening);
}

QCoro::Task<void> Peripherals::openCashDrawer()
{
    if (m_openingDrawer) {
        co_return;
    }
    setOpening(true);
    const QPointer<Peripherals> self(this);
    const std::shared_ptr<AppConfig> config = m_services.config;
    const bool builtIn = config->customerPrinterIp().value_or(QString()).trimmed()
        == CashDrawerPulse::kBuiltInAddress;
    std::optional<QString> message;
    std::exception_ptr other;
    try {
        CashDrawerPulse pulse(config, m_services.printers(), m_services.drawer);
        co_await pulse.pulse();
    } catch (const CashDrawerError &) {
        // No address, no connection or a refused write: the printer client's one result.
        message = QStringLiteral("Failed to connect to the printer: ")
            + CashDrawerPulse::kConnectionTimeout;
        qCWarning(lcPrinter).noquote() << *message;
    } catch (...) {
        if (builtIn) {
            message = QStringLiteral("Failed to open cash drawer: ")
                + humanizeError(std::current_exception());
        } else {
            other = std::current_exception();
        }
    }
    if (!self) {
        co_return;
    }
    setOpening(false);
    if (message) {
        PosToast::showFor(this, *message, PosToastKind::error, kPeripheralsSnackTime);
    }
    if (other) {
        utils::logError(other);
    }
}
