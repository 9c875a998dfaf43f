/*
 * Turns the configuration into the label and value pairs of the terminal info dialog.
 * terminalInfoRows() fetches the sources once and hands each to a small helper, which picks the
 * text and supplies a placeholder where data is missing. Nothing is cached, so a later change in
 * the configuration shows only after another call.
 */
#include "pages/pin/terminal_info_rows.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

const QString kTerminalInfoDash = QStringLiteral("—");

QString terminalInfoText(const char *text)
{
    // Free functions have no tr(), so the translation context is named here and must match the one
    // in the translation files.
    return QCoreApplication::translate("TerminalInfo", text);
}

QString terminalInfoStore(const TerminalDetails *terminal)
{
    if (terminal && terminal->store && !terminal->store->name.isEmpty()) {
        return terminal->store->name;
    }
    return kTerminalInfoDash;
}

QString terminalInfoTerminal(const TerminalDetails *terminal)
{
    if (!terminal) {
        return kTerminalInfoDash;
    }
    QStringList parts;
    if (terminal->name && !terminal->name->trimmed().isEmpty()) {
        parts.append(terminal->name->trimmed());
    }
    if (terminal->id) {
        // Name and id are independent: " Till 1 " with id 7 gives "Till 1 · #7", and a blank name
        // leaves just "#7".
        parts.append(QLatin1Char('#') + *terminal->id);
    }
    const QString joined = parts.join(QStringLiteral(" · "));
    return joined.isEmpty() ? kTerminalInfoDash : joined;
}

QString terminalInfoStoreId(const TerminalDetails *terminal)
{
    if (terminal && terminal->store && !terminal->store->id.isEmpty()) {
        return terminal->store->id;
    }
    // The id inside the store object wins; the terminal's own storeId is used only when that one
    // is absent or empty.
    if (terminal && terminal->storeId && !terminal->storeId->isEmpty()) {
        return *terminal->storeId;
    }
    return kTerminalInfoDash;
}

QString terminalInfoVersion(const std::optional<PackageInfo> &info)
{
    if (!info || info->version.isEmpty()) {
        return kTerminalInfoDash;
    }
    // Version 2.1 without a build number reads "2.1 (?)".
    const QString build = info->buildNumber.isEmpty() ? QStringLiteral("?") : info->buildNumber;
    return QStringLiteral("%1 (%2)").arg(info->version, build);
}

TerminalInfoRow terminalInfoCardReader(const std::optional<CardReaderSelection> &selection)
{
    TerminalInfoRow row { terminalInfoText("Card reader"), {}, TerminalInfoRow::Colour::normal };
    if (!selection) {
        row.value = terminalInfoText("Not set");
        row.colour = TerminalInfoRow::Colour::muted;
        return row;
    }
    // A missing label and one made of spaces both become empty here, so either falls back to the
    // generic name below.
    const QString label = selection->readerLabel.value_or(QString()).trimmed();
    const QString selected = terminalInfoText(" · selected");
    if (selection->mode == QLatin1String("wisepos")) {
        row.value = (label.isEmpty() ? QStringLiteral("WisePOS") : label) + selected;
        row.colour = TerminalInfoRow::Colour::positive;
    } else if (selection->mode == QLatin1String("viva")) {
        row.value = (label.isEmpty() ? terminalInfoText("Viva terminal") : label) + selected;
        row.colour = TerminalInfoRow::Colour::positive;
    } else {
        // Any other mode ends here: the label is ignored and the colour stays normal.
        row.value = terminalInfoText("Tap to Pay");
    }
    return row;
}

QString terminalInfoPrinters(const TerminalDetails *terminal)
{
    if (!terminal) {
        return terminalInfoText("None");
    }
    QStringList on;
    // The table points at the terminal's own flags, and its order is the order shown. An unset
    // flag counts as off, so kitchen and labels alone give "Kitchen, Labels".
    const std::pair<const std::optional<bool> *, const char *> roles[] = {
        { &terminal->customerReceipt, "Customer" },
        { &terminal->kitchen, "Kitchen" },
        { &terminal->dispatchPrinter, "Dispatch" },
        { &terminal->labelPrinter, "Labels" },
    };
    for (const auto &[flag, name] : roles) {
        if (flag->value_or(false)) {
            on.append(terminalInfoText(name));
        }
    }
    return on.isEmpty() ? terminalInfoText("None") : on.join(QStringLiteral(", "));
}

} // namespace

QList<TerminalInfoRow> terminalInfoRows(const AppConfig &config)
{
    // May be null; each helper that takes it checks before use.
    const TerminalDetails *terminal = config.terminalDetails().get();
    return {
        { terminalInfoText("Store"), terminalInfoStore(terminal) },
        { terminalInfoText("Terminal"), terminalInfoTerminal(terminal) },
        { terminalInfoText("Store ID"), terminalInfoStoreId(terminal) },
        { terminalInfoText("Version"), terminalInfoVersion(config.packageInfo()) },
        terminalInfoCardReader(config.cardReaderSelection()),
        { terminalInfoText("Printers"), terminalInfoPrinters(terminal) },
    };
}
