#pragma once

#include <QList>
#include <QString>

class AppConfig;

// One line of the "Terminal info" dialog: a grey label and its value in the value's colour.
struct TerminalInfoRow
{
    enum class Colour { normal, muted, positive };

    QString label;
    QString value;
    Colour colour = Colour::normal;

    bool operator==(const TerminalInfoRow &) const = default;
};

// The six rows (store, terminal, store id, version, card reader, printers) from the registered
// terminal, the card-reader choice and the package information.
QList<TerminalInfoRow> terminalInfoRows(const AppConfig &config);
