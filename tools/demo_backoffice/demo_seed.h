#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace demo {

// A seed file that is missing or not in the expected form; the message names the file and what is
// wrong with it, so that someone who edited it by hand can mend it.
class SeedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct StaffMember
{
    QString name;
    QString pin;
    bool manager = false;
    QByteArray userDocument; // what signing in with the PIN answers
};

// One document served as it stands.
struct SeedRoute
{
    QByteArray method;
    QString path;
    QByteArray body;
};

// A file served as it stands with its content type (the welcome images of the customer display).
struct SeedFile
{
    QString path;
    QByteArray contentType;
    QByteArray body;
};

// The seeded shop, read from the folder of JSON files beside the program.
struct DemoSeed
{
    QString pairingCode;
    QString terminalId;
    nlohmann::json terminalDocument; // without an API key: the pairing answer adds one
    QStringList kitchenPrinterIds; // of the terminal's kitchen printers, in the document's order
    QList<StaffMember> staff;
    QList<SeedRoute> routes;
    QList<SeedFile> files;
    nlohmann::json webOrder; // the body of a pushed order; its ids are renumbered on each push
};

// Reads "shop.json" and the files it names from `dir`; throws SeedError.
DemoSeed loadDemoSeed(const QString &dir);

} // namespace demo
