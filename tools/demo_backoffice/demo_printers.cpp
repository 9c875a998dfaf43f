/*
 * Runs one local fake printer per kitchen id, followed by dispatch, customer receipt and label.
 * The constructor starts them, on their kept ports where it can, and stores the ports in use for
 * the next start. Each name and address in m_printers shares its index with a listener in
 * m_listeners, kitchens first; switching and writePreferences() both rely on that order. Bytes
 * from a closed connection go out through received(), and readableText() turns such bytes into
 * plain lines.
 */
#include "demo_printers.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "peripheral/escpos/printer_columns.h"

#include "fake_printer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace demo {

namespace {

constexpr int kColumns = 48;

QString jsonText(const nlohmann::json &value)
{
    return QString::fromStdString(value.dump());
}

QString portsFile(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("printers.json"));
}

// The port each printer listened on at the last start in the data folder, by name.
QHash<QString, quint16> keptPorts(const QString &dataDir)
{
    QHash<QString, quint16> ports;
    QFile file(portsFile(dataDir));
    if (dataDir.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return ports;
    }
    // Parsing runs without exceptions: a damaged file gives a discarded value, which is not an
    // object, and so counts as no ports kept.
    const nlohmann::json kept = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!kept.is_object()) {
        return ports;
    }
    for (const auto &[name, port] : kept.items()) {
        // Negative numbers, fractions and strings fail the type test. The range test comes before
        // the narrowing to 16 bits, which would turn 70000 into 4464.
        if (port.is_number_unsigned() && port.get<unsigned>() > 0
            && port.get<unsigned>() <= 65535) {
            ports.insert(QString::fromStdString(name), quint16(port.get<unsigned>()));
        }
    }
    return ports;
}

// Listens on `port`, or on a free one when that one is taken (or none was kept).
std::unique_ptr<testing_support::FakePrinter> listening(quint16 port)
{
    // 0 stands for no kept port, which is what the hash lookup in the constructor gives for an
    // unknown name.
    if (port != 0) {
        try {
            return std::make_unique<testing_support::FakePrinter>(port);
        } catch (const std::runtime_error &) { }
    }
    return std::make_unique<testing_support::FakePrinter>();
}

} // namespace

DemoPrinters::DemoPrinters(
    const QStringList &kitchenPrinterIds, const QString &dataDir, QObject *parent)
    : QObject(parent)
    , m_kitchenIds(kitchenPrinterIds)
{
    // The terminal keeps the addresses it was given: the same ones at every start let it send
    // what it still owes a printer to where that printer is.
    const QHash<QString, quint16> kept = keptPorts(dataDir);
    QStringList names;
    // The names are also the keys in printers.json. One id gives "Kitchen", two give "Kitchen 1"
    // and "Kitchen 2", so going from one to two leaves the old key unmatched and both printers get
    // new ports.
    for (qsizetype i = 0; i < kitchenPrinterIds.size(); ++i) {
        names.append(kitchenPrinterIds.size() == 1 ? QStringLiteral("Kitchen")
                                                   : QStringLiteral("Kitchen %1").arg(i + 1));
    }
    // writePreferences() finds these three by position after the kitchens, so their order must
    // match its offsets 0, 1 and 2.
    names << QStringLiteral("Dispatch") << QStringLiteral("Customer receipt")
          << QStringLiteral("Label");
    for (const QString &name : std::as_const(names)) {
        auto printer = listening(kept.value(name));
        const QString address = QStringLiteral("127.0.0.1:%1").arg(printer->port());
        connect(printer.get(), &testing_support::FakePrinter::connectionClosed, this,
            [this, name](int, const QByteArray &bytes) {
                // A connection that closed without sending anything is not reported as a document.
                if (!bytes.isEmpty()) {
                    emit received(name, bytes);
                }
            });
        m_printers.append({ name, address });
        m_listeners.push_back(std::move(printer));
    }
    if (dataDir.isEmpty()) {
        return;
    }
    // Built afresh from the ports really in use, so a replaced port overwrites the old one and
    // names no longer present drop out.
    nlohmann::json ports = nlohmann::json::object();
    for (qsizetype i = 0; i < m_printers.size(); ++i) {
        ports[m_printers.at(i).name.toStdString()] = m_listeners.at(std::size_t(i))->port();
    }
    const QByteArray bytes = QByteArray::fromStdString(ports.dump(1));
    QDir().mkpath(dataDir);
    // QSaveFile replaces the target only on commit, so a failed write leaves the previous port
    // list as it was. A folder that mkpath could not create shows up here as a failed open.
    QSaveFile file(portsFile(dataDir));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2")
                                     .arg(file.fileName(), file.errorString())
                                     .toStdString());
    }
}

// Defined here because the header only forward-declares FakePrinter, and unique_ptr needs the
// complete type to delete it.
DemoPrinters::~DemoPrinters() = default;

void DemoPrinters::switchAll(bool on)
{
    for (const auto &printer : m_listeners) {
        printer->setMode(on ? testing_support::FakePrinter::Mode::Accept
                            : testing_support::FakePrinter::Mode::Refuse);
    }
}

QStringList DemoPrinters::switchOff(const QStringList &names)
{
    QStringList off;
    for (qsizetype i = 0; i < m_printers.size() && i < qsizetype(m_listeners.size()); ++i) {
        const QString &name = m_printers.at(i).name;
        // Matching is by prefix: "kitchen" takes in "Kitchen 1" and "Kitchen 2". A name that fits
        // no printer switches nothing off, yet the loop still switches the others on.
        const bool named = names.isEmpty()
            || std::any_of(names.cbegin(), names.cend(), [&name](const QString &wanted) {
                   return name.startsWith(wanted.trimmed(), Qt::CaseInsensitive);
               });
        m_listeners.at(std::size_t(i))
            ->setMode(named ? testing_support::FakePrinter::Mode::Refuse
                            : testing_support::FakePrinter::Mode::Accept);
        if (named) {
            off.append(name);
        }
    }
    return off;
}

void DemoPrinters::writePreferences(const QString &path) const
{
    SettingsPreferencesStore store(path);
    nlohmann::json kitchen = nlohmann::json::object();
    for (qsizetype i = 0; i < m_kitchenIds.size(); ++i) {
        kitchen[m_kitchenIds.at(i).toStdString()] = m_printers.at(i).address.toStdString();
    }
    // The first printer after the kitchens: with two kitchens, address(1) reads index 3, the
    // customer receipt printer.
    const qsizetype others = m_kitchenIds.size();
    const auto address = [this, others](int offset) {
        return jsonText(m_printers.at(others + offset).address.toStdString());
    };
    // The chain stops at the first failed write, and the loop below then writes nothing more
    // either.
    bool written = store.setText(AppConfig::kKitchenPrinterIps, jsonText(kitchen))
        && store.setText(AppConfig::kDispatchPrinterIp, address(0))
        && store.setText(AppConfig::kCustomerPrinterIp, address(1))
        && store.setText(AppConfig::kLabelPrinterIp, address(2));
    // The paper width is known, so the terminal need not ask the stand-ins for their model.
    for (const Printer &printer : m_printers) {
        written = written
            && store.setValue(escpos::PrinterColumns::columnsPrefsKey(printer.address), kColumns);
    }
    if (!written) {
        throw std::runtime_error(
            QStringLiteral("Cannot write the printer addresses into %1.").arg(path).toStdString());
    }
}

QString DemoPrinters::readableText(const QByteArray &bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        // Must come before the general escape test, which would skip two bytes and leave m, t1 and
        // t2 to be read as text. The 4 here plus the loop's own step passes all five bytes.
        if (c == 0x1b && i + 1 < bytes.size() && bytes.at(i + 1) == 'p') {
            // ESC p m t1 t2: the drawer kick, which paper does not show.
            text.append(QStringLiteral("\n[cash drawer kick]\n"));
            i += 4;
            continue;
        }
        // Two bytes are passed in all, counting the loop's step. For 1b 61 01, the 1b and 61 go
        // here and 01 is dropped by the printable test below.
        if (c == 0x1b || c == 0x1d || c == 0x1c) {
            // A command and its first argument byte.
            ++i;
            continue;
        }
        if (c == '\n' || (c >= 0x20 && c < 0x7f)) {
            text.append(QLatin1Char(char(c)));
        }
    }
    // Trimming takes away the spaces used for alignment, and blank lines are removed, so paper
    // feeds leave no gaps.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line = line.trimmed();
    }
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace demo
