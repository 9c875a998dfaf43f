#include "pages/pin/terminal_info_rows.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

const QString kTerminalInfoDash = QStringLiteral("—");

QString infoText(const char *text)
{
    return QCoreApplication::translate("TerminalInfo", text);
}

QString storeNameValue(const TerminalDetails *terminal)
{
    if (terminal && terminal->store && !terminal->store->name.isEmpty()) {
        return terminal->store->name;
    }
    return kTerminalInfoDash;
}

QString terminalValue(const TerminalDetails *terminal)
{
    if (!terminal) {
        return kTerminalInfoDash;
    }
    QStringList parts;
    if (terminal->name && !terminal->name->trimmed().isEmpty()) {
        parts.append(terminal->name->trimmed());
    }
    if (terminal->id) {
        parts.append(QLatin1Char('#') + *terminal->id);
    }
    const QString joined = parts.join(QStringLiteral(" · "));
    return joined.isEmpty() ? kTerminalInfoDash : joined;
}

QString storeIdValue(const TerminalDetails *terminal)
{
    if (terminal && terminal->store && !terminal->store->id.isEmpty()) {
        return terminal->store->id;
    }
    if (terminal && terminal->storeId && !terminal->storeId->isEmpty()) {
        return *terminal->storeId;
    }
    return kTerminalInfoDash;
}

QString versionValue(const std::optional<PackageInfo> &info)
{
    if (!info || info->version.isEmpty()) {
        return kTerminalInfoDash;
    }
    const QString build = info->buildNumber.isEmpty() ? QStringLiteral("?") : info->buildNumber;
    return QStringLiteral("%1 (%2)").arg(info->version, build);
}

TerminalInfoRow cardReaderRow(const std::optional<CardReaderSelection> &selection)
{
    TerminalInfoRow row { infoText("Card reader"), {}, TerminalInfoRow::Colour::normal };
    if (!selection) {
        row.value = infoText("Not set");
        row.colour = TerminalInfoRow::Colour::muted;
        return row;
    }
    const QString label = selection->readerLabel.value_or(QString()).trimmed();
    const QString selected = infoText(" · selected");
    if (selection->mode == QLatin1String("wisepos")) {
        row.value = (label.isEmpty() ? QStringLiteral("WisePOS") : label) + selected;
        row.colour = TerminalInfoRow::Colour::positive;
    } else if (selection->mode == QLatin1String("viva")) {
        row.value = (label.isEmpty() ? infoText("Viva terminal") : label) + selected;
        row.colour = TerminalInfoRow::Colour::positive;
    } else {
        row.value = infoText("Tap to Pay");
    }
    return row;
}

QString printersValue(const TerminalDetails *terminal)
{
    if (!terminal) {
        return infoText("None");
    }
    QStringList on;
    const std::pair<const std::optional<bool> *, const char *> roles[] = {
        { &terminal->customerReceipt, "Customer" },
        { &terminal->kitchen, "Kitchen" },
        { &terminal->dispatchPrinter, "Dispatch" },
        { &terminal->labelPrinter, "Labels" },
    };
    for (const auto &[flag, name] : roles) {
        if (flag->value_or(false)) {
            on.append(infoText(name));
        }
    }
    return on.isEmpty() ? infoText("None") : on.join(QStringLiteral(", "));
}

} // namespace

QList<TerminalInfoRow> terminalInfoRows(const AppConfig &config)
{
    const TerminalDetails *terminal = config.terminalDetails().get();
    return {
        { infoText("Store"), storeNameValue(terminal) },
        { infoText("Terminal"), terminalValue(terminal) },
        { infoText("Store ID"), storeIdValue(terminal) },
        { infoText("Version"), versionValue(config.packageInfo()) },
        cardReaderRow(config.cardReaderSelection()),
        { infoText("Printers"), printersValue(terminal) },
    };
}
