// pos-demo-backoffice: a local back office with a seeded shop, so that the terminal can be tried
// on a machine that has no real one. It serves 127.0.0.1 only.
#include "demo_back_office.h"
#include "demo_options.h"
#include "demo_printers.h"
#include "demo_seed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>

#include <cstdio>
#include <memory>

namespace {

// QSaveFile writes to a temporary file and puts it in place on commit, so whoever waits for this
// file can't find it half written. If a step fails, the old file stays as it was and the exception
// ends the program through main().
void writeConfig(const QString &path, const QByteArray &asset)
{
    // The folder is made first because opening a file for writing does not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(asset) != asset.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("Cannot write the configuration asset %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    }
}

void print(const QString &text)
{
    // Output that goes to a pipe or a file is held back in a buffer; the flush makes each message
    // appear at once while the program keeps running.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void printShop(const demo::DemoBackOffice &office, const demo::DemoPrinters &printers)
{
    QString text = QStringLiteral("Demo back office on %1\n  pairing code: %2\n")
                       .arg(office.baseUrl().toString(), office.seed().pairingCode);
    for (const demo::StaffMember &member : office.seed().staff) {
        // The three values go into one arg() call, which fills them in a single pass, so a name
        // containing "%3" would be printed as it stands.
        text += QStringLiteral("  PIN %1: %2%3\n")
                    .arg(member.pin, member.name,
                        member.manager ? QStringLiteral(" (manager)") : QString());
    }
    for (const demo::DemoPrinters::Printer &printer : printers.printers()) {
        text += QStringLiteral("  printer %1: %2\n").arg(printer.name, printer.address);
    }
    print(text);
}

// What a stand-in printer received, as the paper would show it.
void printReceived(const QString &printer, const QByteArray &bytes)
{
    QString text
        = QStringLiteral("--- %1 printer received %2 bytes ---\n").arg(printer).arg(bytes.size());
    // When no readable text comes out of the bytes, the line with their count is printed alone.
    const QString readable = demo::DemoPrinters::readableText(bytes);
    if (!readable.isEmpty()) {
        text += readable + QLatin1Char('\n');
    }
    print(text);
}

} // namespace

int main(int argc, char *argv[])
{
    // Created first because the arguments and the program's folder are asked of it below, and
    // outside the try block so that it outlives the objects made there.
    QCoreApplication app(argc, argv);
    try {
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        // Checked before the options are parsed, so help is shown even when another argument is
        // wrong.
        if (arguments.contains(QLatin1String("--help"))) {
            std::fputs(demo::demoUsage().toLocal8Bit().constData(), stdout);
            return 0;
        }
        // The default seed folder is found from the program's own place, so it doesn't depend on
        // the folder it was started in.
        const demo::DemoOptions options = demo::parseDemoOptions(arguments,
            QDir(QCoreApplication::applicationDirPath())
                .filePath(QStringLiteral("data/demo_seed")));
        demo::DemoBackOffice office(
            demo::loadDemoSeed(options.seedDir), options.pushInterval, options.dataDir);
        QObject::connect(&office, &demo::DemoBackOffice::shiftEnded, &office,
            [](const QString &summary) { print(summary + QLatin1Char('\n')); });
        QObject::connect(
            &office, &demo::DemoBackOffice::callRung, &office, [](const QString &number) {
                print(QStringLiteral("incoming call from %1\n").arg(number));
            });
        office.startCalls(options.callInterval);
        office.serveCardTerminals(options.vivaTerminals);
        office.losePaymentAnswers(options.lostPaymentAnswers);
        office.answerStatusLate(options.lateStatus);
        // Made after the office, whose loaded seed supplies the printer ids.
        demo::DemoPrinters printers(office.seed().kitchenPrinterIds, options.dataDir);
        QObject::connect(&printers, &demo::DemoPrinters::received, &printers, printReceived);
        // The printers first: the configuration asset tells run.sh that the terminal may start.
        if (!options.preferencesOut.isEmpty()) {
            printers.writePreferences(options.preferencesOut);
        }
        if (!options.configOut.isEmpty()) {
            writeConfig(options.configOut, office.configAsset());
        }
        printShop(office, printers);
        // A file "printers-off" beside the preferences switches stand-in printers off while it
        // exists: the by-hand way to pull a printer's plug. Empty, it switches them all off;
        // lines naming printers ("kitchen", "label") switch just those off.
        QFileSystemWatcher watcher;
        if (!options.preferencesOut.isEmpty()) {
            const QString folder = QFileInfo(options.preferencesOut).absolutePath();
            const QString marker = QDir(folder).filePath(QStringLiteral("printers-off"));
            // The folder is watched because the marker need not exist yet, and a missing file
            // can't be watched. Its signal tells when the marker is created or removed.
            watcher.addPath(folder);
            // Shared because the lambda is copied into both connections below, and both copies
            // must compare with the same last state. It starts empty, meaning no printer is off.
            auto offNow = std::make_shared<QStringList>();
            const auto follow = [&printers, &watcher, marker, offNow] {
                QStringList off;
                QFile file(marker);
                if (file.open(QIODevice::ReadOnly)) {
                    // Added again on each run, since the watcher drops a file that is removed or
                    // replaced. This watch catches edits to the marker's text, which change
                    // nothing in the folder's own listing.
                    watcher.addPath(marker);
                    const QStringList named = QString::fromUtf8(file.readAll().left(4096))
                                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                    QStringList wanted;
                    for (const QString &line : named) {
                        // Trimming also takes off the carriage return of Windows line ends:
                        // "kitchen\r\n\n label " gives "kitchen" and "label". A file with nothing
                        // but blank lines gives an empty list, the same as an empty file.
                        if (!line.trimmed().isEmpty()) {
                            wanted.append(line.trimmed());
                        }
                    }
                    off = printers.switchOff(wanted);
                } else {
                    // Reached when the marker is gone, and also when it can't be opened; `off`
                    // then stays empty.
                    printers.switchAll(true);
                }
                // One edit can raise several signals, so a message is printed when the list
                // differs from the last one.
                if (off != *offNow) {
                    *offNow = off;
                    print(off.isEmpty() ? QStringLiteral("stand-in printers switched on\n")
                                        : QStringLiteral("stand-in printers switched off: %1\n")
                                              .arg(off.join(QStringLiteral(", "))));
                }
            };
            QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &printers, follow);
            QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &printers, follow);
        }
        // The event loop runs inside the try block, so the office, the printers and the watcher
        // that the lambdas refer to live as long as it does.
        return QCoreApplication::exec();
    } catch (const demo::OptionError &e) {
        // Exit code 2 sets a wrong option apart from the 1 given below for other failures, such as
        // a seed that can't be read.
        std::fprintf(stderr, "%s\n%s", e.what(), demo::demoUsage().toLocal8Bit().constData());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
