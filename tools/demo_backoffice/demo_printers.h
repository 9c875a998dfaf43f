#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace testing_support {
class FakePrinter;
}

namespace demo {

// The shop's printers, stood in for by raw-TCP printers on 127.0.0.1 that show what they receive:
// one per kitchen printer of the terminal, and the dispatch, customer receipt and label printers.
class DemoPrinters : public QObject
{
    Q_OBJECT
public:
    struct Printer
    {
        QString name;
        QString address; // "127.0.0.1:<port>", as the terminal keeps it
    };

    // `kitchenPrinterIds`: the ids of the terminal's kitchen printers. With a `dataDir`, each
    // printer listens on the port it had at the last start there, as the terminal keeps it,
    // unless something else took that port meanwhile; throws std::runtime_error when the ports
    // cannot be kept there.
    explicit DemoPrinters(const QStringList &kitchenPrinterIds, const QString &dataDir = QString(),
        QObject *parent = nullptr);
    ~DemoPrinters() override;

    const QList<Printer> &printers() const { return m_printers; }

    // Writes the printers' addresses into the terminal's preferences file, keeping the rest of
    // it; throws std::runtime_error when the file cannot be written.
    void writePreferences(const QString &path) const;

    // The text of a printed document as a person reads it: printable characters and line
    // breaks, control sequences left out.
    static QString readableText(const QByteArray &bytes);

    // Switches every stand-in printer off (connections refused, as a printer without power) or
    // on again at the same address, so a person can see the terminal ride out a dead printer.
    void switchAll(bool on);

    // Switches off the printers whose names start with one of `names` (any case, "kitchen" or
    // "label") and every other one on; an empty list switches them all off. Returns the names of
    // the printers now off.
    QStringList switchOff(const QStringList &names);

signals:
    // A connection to a printer ended with these bytes.
    void received(const QString &printer, const QByteArray &bytes);

private:
    QStringList m_kitchenIds;
    QList<Printer> m_printers;
    std::vector<std::unique_ptr<testing_support::FakePrinter>> m_listeners;
};

} // namespace demo
