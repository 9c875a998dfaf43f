/*
 * Loads a demo shop from a folder of JSON files, with shop.json as the entry point that names the
 * others. SeedFolder reads the files and checks their members; loadDemoSeed() goes through the
 * shop in order: pairing code, terminal, staff, served documents and files, and last the web
 * order. A failed check throws SeedError with the path of the file to correct, so the caller gets
 * a finished seed or none at all.
 */
#include "demo_seed.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace demo {

namespace {

using Json = nlohmann::json;

// Files are opened in raw() alone, which read() uses too, so the check on names covers both ways
// of loading.
class SeedFolder
{
public:
    explicit SeedFolder(QString dir)
        : m_dir(std::move(dir))
    { }

    // `namedIn`: the file that names this one, blamed when the name itself is wrong.
    Json read(const QString &name, const QString &namedIn = QString()) const
    {
        const QByteArray bytes = raw(name, namedIn);
        try {
            return Json::parse(bytes.toStdString());
        } catch (const Json::parse_error &e) {
            // fail() does not return, which is why no return statement follows the catch.
            fail(name, QStringLiteral("is not valid JSON (%1)").arg(QString::fromUtf8(e.what())));
        }
    }

    // The file's bytes as they are.
    QByteArray raw(const QString &name, const QString &namedIn = QString()) const
    {
        // Only a bare file name passes. "../shop.json" and "sub/menu.json" are refused, and so is
        // "a..b.json", since two dots in a row are rejected anywhere in the name.
        if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1String(".."))
            || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
            fail(namedIn.isEmpty() ? name : namedIn,
                QStringLiteral("\"%1\" must be a file name inside the seed folder").arg(name));
        }
        QFile file(QDir(m_dir).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            fail(name, QStringLiteral("cannot be read: %1").arg(file.errorString()));
        }
        return file.readAll();
    }

    // The callers count on this never returning: member(), for one, dereferences its iterator
    // right after the check.
    [[noreturn]] void fail(const QString &file, const QString &problem) const
    {
        throw SeedError(QStringLiteral("Seed file %1: %2")
                            .arg(QDir::toNativeSeparators(QDir(m_dir).filePath(file)), problem)
                            .toStdString());
    }

    // The result refers into `object`, so the document must outlive it and must not be changed
    // while the reference is in use.
    const Json &member(const QString &file, const Json &object, const char *key, Json::value_t type,
        const char *wanted) const
    {
        if (!object.is_object()) {
            fail(file, QStringLiteral("expected a JSON object holding \"%1\"").arg(key));
        }
        const auto it = object.find(key);
        // The parser stores 5 as unsigned and -5 as signed, so a request for an integer has to
        // accept both types.
        const bool matches = it != object.end()
            && (it->type() == type
                || (type == Json::value_t::number_integer && it->is_number_integer()));
        if (!matches) {
            fail(file, QStringLiteral("\"%1\" must be %2").arg(QLatin1String(key), wanted));
        }
        return *it;
    }

    QString text(const QString &file, const Json &object, const char *key) const
    {
        const QString value = QString::fromStdString(
            member(file, object, key, Json::value_t::string, "a text").get<std::string>());
        // Trimming is for the test only: a text of spaces is refused, while " Anna" is returned
        // with its space.
        if (value.trimmed().isEmpty()) {
            fail(file, QStringLiteral("\"%1\" must not be empty").arg(QLatin1String(key)));
        }
        return value;
    }

private:
    QString m_dir;
};

bool isDigits(const QString &text, qsizetype length)
{
    // Compares with '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts. "12 456" has the right length for six but fails on the space.
    return text.size() == length && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

QByteArray dump(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

} // namespace

DemoSeed loadDemoSeed(const QString &dir)
{
    const SeedFolder folder(dir);
    const QString shopFile = QStringLiteral("shop.json");
    const Json shop = folder.read(shopFile);

    DemoSeed seed;
    seed.pairingCode = folder.text(shopFile, shop, "pairing_code");
    // The terminal's keypads take digits only: six for pairing, four for a staff PIN.
    if (!isDigits(seed.pairingCode, 6)) {
        folder.fail(shopFile, QStringLiteral("\"pairing_code\" must be 6 digits"));
    }

    const QString terminalFile = folder.text(shopFile, shop, "terminal");
    // shop.json is passed as the naming file, so a bad name is reported against it, while bad
    // content is reported against the terminal file.
    seed.terminalDocument = folder.read(terminalFile, shopFile);
    const Json &terminal = folder.member(terminalFile, seed.terminalDocument, "data",
        Json::value_t::object, "the terminal resource (a map)");
    seed.terminalId = folder.text(terminalFile, terminal, "id");
    const Json &attributes
        = folder.member(terminalFile, terminal, "attributes", Json::value_t::object, "a map");
    if (attributes.contains("api_key")) {
        // Every run hands out a fresh key; a key written into a file would be a shared secret.
        folder.fail(terminalFile, QStringLiteral("must not hold an \"api_key\""));
    }
    // Each kitchen printer of the terminal gets a stand-in printer of its own.
    const auto relationships = terminal.find("relationships");
    // The kitchen printers are optional; without them the id list stays empty. Once the key is
    // there, its "data" must be a list and each entry must have an id.
    if (relationships != terminal.end() && relationships->contains("kitchen_printers")) {
        const Json &printers = folder.member(terminalFile, relationships->at("kitchen_printers"),
            "data", Json::value_t::array, "a list of kitchen printer references");
        for (const Json &printer : printers) {
            seed.kitchenPrinterIds.append(folder.text(terminalFile, printer, "id"));
        }
    }

    QSet<QString> pins;
    const Json &staff
        = folder.member(shopFile, shop, "staff", Json::value_t::array, "a list of staff members");
    for (const Json &entry : staff) {
        StaffMember member;
        member.name = folder.text(shopFile, entry, "name");
        member.pin = folder.text(shopFile, entry, "pin");
        member.manager
            = folder.member(shopFile, entry, "manager", Json::value_t::boolean, "true or false")
                  .get<bool>();
        if (!isDigits(member.pin, 4)) {
            folder.fail(
                shopFile, QStringLiteral("the PIN of %1 must be 4 digits").arg(member.name));
        }
        const QString id = folder.text(shopFile, entry, "id");
        // Two members with the same PIN could not be told apart by it, so the second one stops the
        // load.
        if (pins.contains(member.pin)) {
            folder.fail(shopFile, QStringLiteral("the PIN %1 is given twice").arg(member.pin));
        }
        pins.insert(member.pin);
        // The resource built for each member carries the id, name and manager flag; the PIN stays
        // in StaffMember and is not part of the document.
        Json user = { { "data",
            { { "id", id.toStdString() }, { "type", "user" },
                { "attributes",
                    { { "name", member.name.toStdString() }, { "is_manager", member.manager } } },
                { "relationships", Json::object() } } } };
        member.userDocument = dump(user);
        seed.staff.append(member);
    }
    if (seed.staff.isEmpty()) {
        folder.fail(shopFile, QStringLiteral("\"staff\" must name at least one member"));
    }

    const Json &documents = folder.member(
        shopFile, shop, "documents", Json::value_t::array, "a list of served documents");
    for (const Json &entry : documents) {
        SeedRoute route;
        // Upper-cased, so "get" in the file becomes "GET" in the route.
        route.method = folder.text(shopFile, entry, "method").toUpper().toLatin1();
        route.path = folder.text(shopFile, entry, "path");
        if (!route.path.startsWith(QLatin1Char('/'))) {
            folder.fail(
                shopFile, QStringLiteral("the path \"%1\" must start with /").arg(route.path));
        }
        // Parsed and written out again, so broken JSON stops the load instead of being served. The
        // body is the compact form, not the file's own bytes.
        route.body = dump(folder.read(folder.text(shopFile, entry, "file"), shopFile));
        seed.routes.append(route);
    }

    // Unlike "documents", this list may be left out, but if present it must be an array.
    const auto files = shop.find("files");
    if (files != shop.end()) {
        if (!files->is_array()) {
            folder.fail(shopFile, QStringLiteral("\"files\" must be a list of served files"));
        }
        for (const Json &entry : *files) {
            SeedFile file;
            file.path = folder.text(shopFile, entry, "path");
            if (!file.path.startsWith(QLatin1Char('/'))) {
                folder.fail(
                    shopFile, QStringLiteral("the path \"%1\" must start with /").arg(file.path));
            }
            file.contentType = folder.text(shopFile, entry, "type").toLatin1();
            // Taken byte for byte with no parsing, so content other than JSON can be served.
            file.body = folder.raw(folder.text(shopFile, entry, "file"), shopFile);
            seed.files.append(file);
        }
    }

    const QString webOrderFile = folder.text(shopFile, shop, "web_order");
    seed.webOrder = folder.read(webOrderFile, shopFile);
    const Json &body
        = folder.member(webOrderFile, seed.webOrder, "data", Json::value_t::object, "a map");
    // Called for its check alone: a web order without an attributes map fails at load, and the
    // returned reference is not needed.
    folder.member(webOrderFile, body, "attributes", Json::value_t::object, "a map");
    return seed;
}

} // namespace demo
