/*
 * Turns a printing role, the test state and the configuration into what a card displays, without
 * keeping any state. buildModel() settles the card's state, labels and options, and
 * pickerEntries() then makes the picker's list from that model. An address that is none or empty
 * counts as not selected throughout buildModel().
 */
#include "pages/settings/model/printer_card_model.h"

#include "config/app_config.h"
#include "peripheral/printing/printer_certificate_pins.h"

#include <algorithm>

namespace printer {

QString printerDisplayName(const QString &address)
{
    return address == printing::kBuiltInPrinterAddress ? QStringLiteral("Sunmi Built-in Printer")
                                                       : address;
}

} // namespace printer

namespace printer_card {

PosPrinterCardModel buildModel(const Printer &printer, bool testing,
    const std::optional<QString> &lastError, const AppConfig &config)
{
    const bool selected = printer.selectedIp && !printer.selectedIp->isEmpty();
    const bool label = printer.protocol == PrinterProtocol::zpl;
    PosPrinterCardModel m;
    if (selected) {
        const PrinterCertificatePins pins(config.preferences());
        m.pinnedCertificate = pins.pinned(*printer.selectedIp);
        // An offered certificate is looked up only beside a pinned one, so the certificateChanged
        // state implies that an earlier certificate was trusted.
        if (m.pinnedCertificate) {
            m.offeredCertificate = pins.offered(*printer.selectedIp);
        }
    }
    // The order is the precedence. A running test hides an older failure, and an offered
    // certificate hides the failure it caused, in which case stateDetail stays empty. With neither
    // of these nor an error, the saved address alone decides.
    if (testing) {
        m.state = PosPrinterState::testing;
    } else if (m.offeredCertificate) {
        m.state = PosPrinterState::certificateChanged;
    } else if (lastError) {
        m.state = PosPrinterState::unreachable;
        m.stateDetail = *lastError;
    } else {
        m.state = selected ? PosPrinterState::configured : PosPrinterState::notConfigured;
    }
    m.title = printer.name;
    if (label) {
        m.subtitle = QStringLiteral("Zebra ZD230D");
    }
    if (!selected) {
        m.hint = printer.hint;
    }
    if (selected) {
        m.selected = printer.selectedIp;
        // A network receipt printer gets no label here; pickerEntries() then uses the one
        // discovery gave its option.
        if (*printer.selectedIp == printing::kBuiltInPrinterAddress) {
            m.transportLabel = printerTransportLabel(PrinterTransport::sunmi);
        } else if (label) {
            m.transportLabel = QStringLiteral("ZPL");
        }
    }
    for (const PlatformActiveHost &host : printer.hosts) {
        PosPrinterOption option;
        option.value = host.address;
        option.label = printer::printerDisplayName(host.address);
        option.transportLabel = host.transport == PrinterTransport::sunmi
            ? printerTransportLabel(PrinterTransport::sunmi)
            : label ? QStringLiteral("ZPL")
                    : printerTransportLabel(host.transport);
        m.options.append(option);
    }
    m.scanning = printer.loading;
    m.error = printer.error;
    m.testLabel = label ? QStringLiteral("Test label") : QStringLiteral("Test print");
    // Left unset for label printers and the built-in printer, which hides the switch for them.
    if (selected && !label && *printer.selectedIp != printing::kBuiltInPrinterAddress) {
        m.beeps = config.printerBeeps(*printer.selectedIp);
    }
    return m;
}

QList<PosPrinterPickerEntry> pickerEntries(const PosPrinterCardModel &model)
{
    QList<PosPrinterPickerEntry> entries;
    entries.append({ QStringLiteral("Choose a printer\u2026"), std::nullopt, std::nullopt });
    const bool listed = model.selected
        && std::any_of(model.options.begin(), model.options.end(),
            [&model](const PosPrinterOption &o) { return o.value == *model.selected; });
    if (model.selected && !listed) {
        entries.append({ *model.selected + QStringLiteral(" \u00b7 saved"), model.selected,
            model.transportLabel });
    }
    for (const PosPrinterOption &option : model.options) {
        const bool saved = model.selected && option.value == *model.selected;
        entries.append({ option.label, option.value,
            saved && model.transportLabel ? *model.transportLabel : option.transportLabel });
    }
    // The value is a marker and not an address, so whoever handles the pick must test for it
    // before saving.
    entries.append({ QStringLiteral("Enter IP address\u2026"), kEnterIpValue, std::nullopt });
    return entries;
}

QString stateLabel(PosPrinterState state)
{
    switch (state) {
    case PosPrinterState::configured:
        return QStringLiteral("Configured");
    case PosPrinterState::notConfigured:
        return QStringLiteral("Not configured");
    case PosPrinterState::testing:
        return QStringLiteral("Testing");
    case PosPrinterState::unreachable:
        return QStringLiteral("Unreachable");
    case PosPrinterState::certificateChanged:
        return QStringLiteral("Certificate changed");
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn about a
    // state that is not handled.
    return {};
}

} // namespace printer_card
