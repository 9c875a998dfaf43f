/*
 * Turns the command line into a DemoOptions, or throws an OptionError whose text names the
 * offending option or value. Each option takes exactly one value, so the arguments are read in
 * pairs, and numbers and the listening address are checked before they are stored. Folder and file
 * names are stored as given, without looking at the disk.
 */
#include "demo_options.h"

#include <QHostAddress>

namespace demo {

// The defaults in this text are typed by hand: changing an initialiser in DemoOptions, such as the
// 45 and 60 second intervals, means changing it here too.
QString demoUsage()
{
    return QStringLiteral(
        "usage: pos-demo-backoffice [--seed DIR] [--push-interval SECONDS] [--config-out FILE]\n"
        "                           [--call-interval SECONDS] [--preferences-out FILE]\n"
        "                           [--listen 127.0.0.1] [--card-terminals stripe|viva]\n"
        "                           [--data-dir DIR] [--lose-payment-answers COUNT]\n"
        "                           [--late-status SECONDS]\n"
        "  --seed DIR              the folder of seed JSON files (default: data/demo_seed)\n"
        "  --push-interval SECONDS how often a web order is pushed; 0 turns it off (default 45)\n"
        "  --call-interval SECONDS how often a call rings on the call-centre channel; 0 turns it\n"
        "                          off (default 60)\n"
        "  --config-out FILE       write the terminal's configuration asset there\n"
        "  --preferences-out FILE  write the stand-in printers' addresses into the terminal's\n"
        "                          preferences file\n"
        "  --data-dir DIR          keep the port, the terminal's API key, the whole shop and\n"
        "                          the open shift there across starts (default: nowhere; each\n"
        "                          start issues a new key and a fresh shop)\n"
        "  --listen ADDRESS        only the loopback address is accepted\n"
        "  --card-terminals KIND   the store's card-terminal provider: stripe (two smart\n"
        "                          readers, the default) or viva (also one Viva terminal)\n"
        "  --lose-payment-answers COUNT\n"
        "                          book that many of the next payments and cut each one's\n"
        "                          answer short, as a lost connection would (default 0)\n"
        "  --late-status SECONDS   apply an order's status change at once but answer it that\n"
        "                          much later; 0 answers at once (default 0)\n");
}

void requireLoopback(const QString &address)
{
    // QHostAddress parses numeric addresses and does no name lookup, so "localhost" comes out null
    // and needs its own comparison below.
    const QHostAddress parsed(address);
    const bool loopbackV4 = !parsed.isNull() && parsed.protocol() == QHostAddress::IPv4Protocol
        && parsed.isLoopback();
    const bool localhost = address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (!loopbackV4 && !localhost) {
        throw OptionError(QStringLiteral("The demo back office listens on 127.0.0.1 only; "
                                         "refusing to listen on \"%1\".")
                              .arg(address)
                              .toStdString());
    }
}

namespace {

// Reads a count of 0 or more; `unit` serves only the error text.
int countOption(const QString &name, const QString &value, const char *unit)
{
    bool ok = false;
    const int count = value.toInt(&ok);
    // toInt fails on empty text, on "4.5" or "10s", and on a number too large for an int. "-1"
    // does parse, so it takes the second test to refuse it.
    if (!ok || count < 0) {
        throw OptionError(QStringLiteral("%1 wants a whole number of %2 (0 or more), not \"%3\".")
                              .arg(name, QLatin1String(unit), value)
                              .toStdString());
    }
    return count;
}

std::chrono::seconds secondsOption(const QString &name, const QString &value)
{
    return std::chrono::seconds(countOption(name, value, "seconds"));
}

} // namespace

// Options may come in any order, and when one is repeated the last value stands. Those not given
// keep the initialisers of DemoOptions, apart from the seed folder, which starts as
// `defaultSeedDir`.
DemoOptions parseDemoOptions(const QStringList &arguments, const QString &defaultSeedDir)
{
    DemoOptions options;
    options.seedDir = defaultSeedDir;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        // Checked before the name is looked at, so a lone last word gets this message whether or
        // not it is a known option. With "--seed a --listen", the first pass takes "a" and the
        // second stops here.
        if (i + 1 >= arguments.size()) {
            throw OptionError(
                QStringLiteral("%1 needs a value, or is not an option.").arg(name).toStdString());
        }
        // Stepping `i` here consumes the value, so the loop's own increment lands on the next
        // option name. The value is taken as it stands, even if it begins with dashes.
        const QString value = arguments.at(++i);
        if (name == QLatin1String("--seed")) {
            options.seedDir = value;
        } else if (name == QLatin1String("--push-interval")) {
            options.pushInterval = secondsOption(name, value);
        } else if (name == QLatin1String("--call-interval")) {
            options.callInterval = secondsOption(name, value);
        } else if (name == QLatin1String("--late-status")) {
            options.lateStatus = secondsOption(name, value);
        } else if (name == QLatin1String("--config-out")) {
            options.configOut = value;
        } else if (name == QLatin1String("--data-dir")) {
            options.dataDir = value;
        } else if (name == QLatin1String("--preferences-out")) {
            options.preferencesOut = value;
        } else if (name == QLatin1String("--card-terminals")) {
            // Without this test any misspelt provider would quietly mean stripe, since the flag
            // below only tells viva from everything else.
            if (value != QLatin1String("stripe") && value != QLatin1String("viva")) {
                throw OptionError(QStringLiteral("--card-terminals is stripe or viva, not \"%1\".")
                                      .arg(value)
                                      .toStdString());
            }
            options.vivaTerminals = value == QLatin1String("viva");
        } else if (name == QLatin1String("--lose-payment-answers")) {
            options.lostPaymentAnswers = countOption(name, value, "payments");
        } else if (name == QLatin1String("--listen")) {
            // Throws before the assignment, so `listen` holds either its default or an address
            // that passed.
            requireLoopback(value);
            options.listen = value;
        } else {
            throw OptionError(QStringLiteral("Unknown option %1.").arg(name).toStdString());
        }
    }
    return options;
}

} // namespace demo
