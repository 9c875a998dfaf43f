#include "pages/settings/printers_tab.h"

#include "config/app_config.h"
#include "pages/settings/printer_card.h"
#include "pages/settings/printers_controller.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/printing/sunmi_printer_channel.h"
#include "server/dto/terminal_details.h"
#include "shared/components/design/settings/pos_notice.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"
#include "utils/logging.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Save = std::function<QCoro::Task<void>(AppConfig &, std::optional<QString>)>;

bool on(const std::optional<bool> &flag)
{
    return flag.value_or(false);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = posStyledLabel(text, PosText::caption(), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

PrintersTab::PrintersTab(std::shared_ptr<AppConfig> config,
    std::function<std::shared_ptr<PrinterService>()> printers, PrintersController *controller,
    JspmChecker jspm, std::shared_ptr<AuthService> auth, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_printers(std::move(printers))
    , m_auth(std::move(auth))
    , m_controller(controller)
{
    setObjectName(QStringLiteral("printersTab"));
    build(std::move(jspm));
    if (m_controller) {
        const QPointer<PrintersTab> self(this);
        m_controller->bindRefresh([self]() -> QCoro::Task<void> {
            if (self) {
                co_await self->refreshPrinters();
            }
        });
    }
    QCoro::connect(loadSunmiDiagnostics(), this, [] {});
}

PrintersTab::~PrintersTab()
{
    if (m_controller) {
        m_controller->unbindRefresh();
    }
}

PrinterCard *PrintersTab::card(const QString &name) const
{
    for (PrinterCard *c : m_cards) {
        if (c->printer().name == name) {
            return c;
        }
    }
    return nullptr;
}

QList<Printer> PrintersTab::roles(bool kitchenColumn) const
{
    const AppConfig &config = *m_config;
    const std::shared_ptr<TerminalDetails> &terminal = config.terminalDetails();
    QList<Printer> list;
    const auto add = [&](QString name, std::optional<QString> saved, Save save,
                         PrinterProtocol protocol, std::optional<QString> hint) {
        Printer p;
        p.hosts = m_hosts;
        p.loading = m_loading;
        p.error = m_error;
        p.name = std::move(name);
        p.selectedIp = std::move(saved);
        p.protocol = protocol;
        p.hint = std::move(hint);
        const std::shared_ptr<AppConfig> shared = m_config;
        const QPointer<PrintersTab> self(const_cast<PrintersTab *>(this));
        p.onSelect = [shared, save, self](std::optional<QString> address) -> QCoro::Task<void> {
            co_await save(*shared, std::move(address));
            if (self) {
                self->refreshCards();
            }
        };
        list.append(std::move(p));
    };
    if (kitchenColumn) {
        if (terminal && on(terminal->kitchen)) {
            for (const KitchenPrinter &k :
                terminal->kitchenPrinters.value_or(QList<KitchenPrinter>())) {
                const QString id = k.id;
                add(
                    k.name, config.kitchenPrinterIps().value(id),
                    [id](AppConfig &c, std::optional<QString> a) {
                        return c.setKitchenPrinterIp(id, std::move(a));
                    },
                    PrinterProtocol::escPos, std::nullopt);
            }
        }
        return list;
    }
    add(
        QStringLiteral("Customer receipt"), config.customerPrinterIp(),
        [](AppConfig &c, std::optional<QString> a) { return c.setCustomerPrinter(std::move(a)); },
        PrinterProtocol::escPos, std::nullopt);
    if (terminal && on(terminal->dispatchPrinter)) {
        add(
            QStringLiteral("Dispatch slip"), config.dispatchPrinterIp(),
            [](AppConfig &c, std::optional<QString> a) {
                return c.setDispatchPrinter(std::move(a));
            },
            PrinterProtocol::escPos, QStringLiteral("delivery orders won't print a slip"));
    }
    if (terminal && on(terminal->labelPrinter)) {
        const QList<LabelPrinter> labels = terminal->labelPrinters.value_or(QList<LabelPrinter>());
        for (const LabelPrinter &l : labels) {
            const QString id = l.id;
            add(
                QStringLiteral("Labels \u00b7 ") + l.name, config.labelPrinterIpById().value(id),
                [id](AppConfig &c, std::optional<QString> a) {
                    return c.setLabelPrinterIp(id, std::move(a));
                },
                PrinterProtocol::zpl, std::nullopt);
        }
        if (labels.isEmpty()) {
            add(
                QStringLiteral("Labels"), config.labelPrinterIp(),
                [](AppConfig &c, std::optional<QString> a) {
                    return c.setLabelPrinter(std::move(a));
                },
                PrinterProtocol::zpl, std::nullopt);
        }
    }
    return list;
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
        const QList<Printer> printers = roles(kitchen);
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
    QList<Printer> inputs = roles(false) + roles(true);
    for (PrinterCard *card : m_cards) {
        for (Printer &p : inputs) {
            if (p.name == card->printer().name) {
                card->setPrinter(std::move(p));
                break;
            }
        }
    }
}

QCoro::Task<void> PrintersTab::refreshPrinters()
{
    if (m_loading) {
        co_return;
    }
    m_loading = true;
    m_error.reset();
    refreshCards();
    const QPointer<PrintersTab> self(this);
    const std::shared_ptr<PrinterService> printers = m_printers();
    const std::shared_ptr<AppConfig> config = m_config;
    std::exception_ptr failure;
    QList<PlatformActiveHost> found;
    try {
        found = co_await printers->discover();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        m_hosts = found;
        m_loading = false;
        refreshCards();
        co_return;
    }
    utils::logError(failure);
    const QString text = printerFailureText(failure);
    m_error = text;
    m_loading = false;
    refreshCards();
    if (config->loggingEnabled()) {
        utils::PrinterReportOptions options;
        options.hint = {
            { QStringLiteral("location"), QStringLiteral("refreshPrinters") },
            { QStringLiteral("error"), text },
        };
        co_await utils::capturePrinterException(failure, QString(), std::move(options));
    }
}

QCoro::Task<void> PrintersTab::loadSunmiDiagnostics()
{
    const QPointer<PrintersTab> self(this);
    const std::shared_ptr<PrinterService> printers = m_printers();
    QVariantMap diagnostics;
    try {
        diagnostics = co_await printers->transports().builtInPrinter().getDiagnostics();
    } catch (...) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    m_sunmiDiagnostics = diagnostics;
    if (!diagnostics.value(QStringLiteral("present")).toBool()) {
        co_return;
    }
    const bool available = diagnostics.value(QStringLiteral("available")).toBool();
    QStringList parts { available ? QStringLiteral("Sunmi built-in printer detected")
                                  : QStringLiteral("Sunmi built-in printer not ready") };
    for (const char *key : { "status", "type", "paper" }) {
        const QString value = diagnostics.value(QString::fromLatin1(key)).toString();
        if (!value.isEmpty()) {
            parts.append(value);
        }
    }
    PosNotice::Options options;
    options.caption = QStringLiteral("Android only");
    auto *notice = new PosNotice(parts.join(QStringLiteral(" \u00b7 ")),
        available ? PosStatusTone::positive : PosStatusTone::attention, options, this);
    notice->setObjectName(QStringLiteral("sunmiNotice"));
    m_top->addWidget(notice);
}
