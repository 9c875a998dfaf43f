// pos-demo-backoffice: a local back office with a seeded shop, so that the terminal can be tried
// on a machine that has no real one. It serves 127.0.0.1 only.
#include "demo_back_office.h"
#include "demo_options.h"
#include "demo_seed.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

namespace {

void writeConfig(const QString &path, const QByteArray &asset)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(asset) != asset.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("Cannot write the configuration asset %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    }
}

void printShop(const demo::DemoBackOffice &office)
{
    QString text = QStringLiteral("Demo back office on %1\n  pairing code: %2\n")
                       .arg(office.baseUrl().toString(), office.seed().pairingCode);
    for (const demo::StaffMember &member : office.seed().staff) {
        text += QStringLiteral("  PIN %1: %2%3\n")
                    .arg(member.pin, member.name,
                        member.manager ? QStringLiteral(" (manager)") : QString());
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        if (arguments.contains(QLatin1String("--help"))) {
            std::fputs(demo::demoUsage().toLocal8Bit().constData(), stdout);
            return 0;
        }
        const demo::DemoOptions options = demo::parseDemoOptions(arguments,
            QDir(QCoreApplication::applicationDirPath())
                .filePath(QStringLiteral("data/demo_seed")));
        demo::DemoBackOffice office(demo::loadDemoSeed(options.seedDir), options.pushInterval);
        if (!options.configOut.isEmpty()) {
            writeConfig(options.configOut, office.configAsset());
        }
        printShop(office);
        return QCoreApplication::exec();
    } catch (const demo::OptionError &e) {
        std::fprintf(stderr, "%s\n%s", e.what(), demo::demoUsage().toLocal8Bit().constData());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
