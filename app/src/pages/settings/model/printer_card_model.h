#pragma once

#include "peripheral/discovery/printer_discovery.h"
#include "peripheral/printing/printing_types.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppConfig;

namespace printer {
// "Sunmi Built-in Printer" for the built-in printer, the address itself otherwise.
QString printerDisplayName(const QString &address);
} // namespace printer

enum class PosPrinterState {
    configured,
    notConfigured,
    testing,
    unreachable,
    certificateChanged, // refused for a new certificate until a manager trusts it
};

struct PosPrinterOption
{
    QString value;
    QString label;
    QString transportLabel;
};

// One printing role of the till as the printers tab gives it to a card.
struct Printer
{
    QList<PlatformActiveHost> hosts;
    bool loading = false;
    std::optional<QString> error; // the last discovery failure
    QString name;
    std::optional<QString> selectedIp;
    std::function<QCoro::Task<void>(std::optional<QString>)> onSelect;
    PrinterProtocol protocol = PrinterProtocol::escPos;
    std::optional<QString> hint;
};

// What one card shows.
struct PosPrinterCardModel
{
    QString title;
    std::optional<QString> subtitle;
    PosPrinterState state = PosPrinterState::notConfigured;
    QString stateDetail;
    std::optional<QString> hint;
    std::optional<QString> selected;
    std::optional<QString> transportLabel;
    QList<PosPrinterOption> options;
    bool scanning = false;
    std::optional<QString> error;
    QString testLabel;
    std::optional<bool> beeps; // none hides the beep switch
    // The saved address's certificate fingerprints (lower-case hexadecimal SHA-256): the one this
    // terminal trusts, and the one the printer presented instead, waiting for a manager.
    std::optional<QByteArray> pinnedCertificate;
    std::optional<QByteArray> offeredCertificate;
};

// One entry of a card's picker.
struct PosPrinterPickerEntry
{
    QString label;
    std::optional<QString> value; // none: "Choose a printer…"
    std::optional<QString> tag;
};

namespace printer_card {

inline const QString kEnterIpValue = QStringLiteral("__enter-ip__");

PosPrinterCardModel buildModel(const Printer &printer, bool testing,
    const std::optional<QString> &lastError, const AppConfig &config);
QList<PosPrinterPickerEntry> pickerEntries(const PosPrinterCardModel &model);
QString stateLabel(PosPrinterState state);

} // namespace printer_card
