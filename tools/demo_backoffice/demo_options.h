#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <stdexcept>

namespace demo {

class OptionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct DemoOptions
{
    QString seedDir;
    std::chrono::seconds pushInterval { 45 }; // 0: no web orders are pushed
    std::chrono::seconds callInterval { 60 }; // 0: no incoming calls are rung
    QString configOut; // where to write the terminal's configuration asset, if anywhere
    QString preferencesOut; // the terminal's preferences file to write the printers into, if any
    QString dataDir; // where the back office keeps its keys and orders across starts, if anywhere
    QString listen = QStringLiteral("127.0.0.1");
    bool vivaTerminals = false; // the store's card terminals are Viva's (one terminal)
    int lostPaymentAnswers = 0; // the next payments whose answer is cut short once booked
    std::chrono::seconds lateStatus { 0 }; // 0: status changes are answered at once
};

// Reads the command line (without the program name); throws OptionError. `defaultSeedDir` is
// used when no --seed is given.
DemoOptions parseDemoOptions(const QStringList &arguments, const QString &defaultSeedDir);

// The demo serves this machine only: anything but the loopback address is refused.
void requireLoopback(const QString &address);

QString demoUsage();

} // namespace demo
