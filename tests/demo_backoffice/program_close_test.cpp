#include "await.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

const QString kDemoOffice = QStringLiteral(POS_BINARY_DIR "/pos-demo-backoffice");
const QString kPosProgram = QStringLiteral(POS_BINARY_DIR "/pos");

// The real program, as `scripts/run.sh --demo` starts it, against the demo back office: however
// it is closed, it ends with status 0 and nothing it held outlives the application (a crash
// there, or a sanitizer finding, is a failing status).
class ProgramCloseTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(tempPath(QStringLiteral("runtime"))));
        QFile::setPermissions(tempPath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString assets = tempPath(QStringLiteral("data/assets"));
        ASSERT_TRUE(copyTree(QStringLiteral(POS_BINARY_DIR "/data/assets"), assets));
        const QString asset = assets + QStringLiteral("/config/production.json");
        QFile::remove(asset);
        office.start(kDemoOffice,
            { QStringLiteral("--config-out"), asset, QStringLiteral("--preferences-out"),
                tempPath(QStringLiteral("data/preferences.ini")), QStringLiteral("--push-interval"),
                QStringLiteral("1"), QStringLiteral("--call-interval"), QStringLiteral("0") });
        ASSERT_TRUE(waitUntil(
            [&] {
                printed += QString::fromLocal8Bit(office.readAllStandardOutput());
                return printed.contains(QLatin1String("PIN")) && QFile::exists(asset);
            },
            10s))
            << office.readAllStandardError().toStdString();
        QFile file(asset);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        apiUrl = QJsonDocument::fromJson(file.readAll()).object().value("apiUrl").toString();
        ASSERT_TRUE(apiUrl.startsWith(QLatin1String("http://127.0.0.1:")));
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        office.terminate();
        office.waitForFinished(5000);
    }

    static bool copyTree(const QString &from, const QString &to)
    {
        QDir source(from);
        if (!QDir().mkpath(to)) {
            return false;
        }
        for (const QFileInfo &entry :
            source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString target = to + QLatin1Char('/') + entry.fileName();
            if (entry.isDir() ? !copyTree(entry.filePath(), target)
                              : !QFile::copy(entry.filePath(), target)) {
                return false;
            }
        }
        return true;
    }

    // Pairs as the pairing page does and leaves the answer where the program finds it at start.
    void pairBeforeStart()
    {
        const QString code
            = QRegularExpression(QStringLiteral("pairing code: (\\S+)")).match(printed).captured(1);
        ASSERT_FALSE(code.isEmpty()) << printed.toStdString();
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl(apiUrl).resolved(QUrl(QStringLiteral("api/v3/terminals/verify"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply
            = network.post(request, QByteArray(R"({"pin": ")") + code.toUtf8() + "\"}");
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10s));
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << answer.toStdString();
        // A stored answer with its key in it is how an older terminal kept it; the program moves
        // the key into its credential store at start.
        QSettings preferences(
            tempPath(QStringLiteral("data/preferences.ini")), QSettings::IniFormat);
        preferences.setValue(QStringLiteral("registeredTerminal"), QString::fromUtf8(answer));
        preferences.sync();
        ASSERT_EQ(preferences.status(), QSettings::NoError);
    }

    // Starts the program and waits until its start-up has run; with `displayWindow` the customer
    // display gets a window of its own, as when tried by hand.
    void startProgram(bool displayWindow = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (displayWindow) {
            env.insert(QStringLiteral("POS_CUSTOMER_DISPLAY"), QStringLiteral("window"));
        } else {
            env.remove(QStringLiteral("POS_CUSTOMER_DISPLAY"));
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tempPath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tempPath(QStringLiteral("user-data")));
        env.insert(QStringLiteral("POS_DATA_DIR"), tempPath(QStringLiteral("data")));
        // No secret service: the key goes to the data folder's owner-only file.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(kPosProgram, {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitUntil(
            [&] {
                output += QString::fromLocal8Bit(program.readAll());
                return output.contains(QLatin1String("CallerIdController: Initialization complete"))
                    || program.state() == QProcess::NotRunning;
            },
            30s))
            << output.toStdString();
        ASSERT_EQ(program.state(), QProcess::Running) << output.toStdString();
    }

    void expectCleanEnd()
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                output += QString::fromLocal8Bit(program.readAll());
                return program.state() == QProcess::NotRunning;
            },
            30s))
            << output.toStdString();
        output += QString::fromLocal8Bit(program.readAll());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String("ERROR: AddressSanitizer")));
        EXPECT_FALSE(output.contains(QLatin1String("runtime error:")));
    }

    QProcess office;
    QProcess program;
    QString printed;
    QString output;
    QString apiUrl;
};

struct CloseCase
{
    const char *name;
    bool paired;
    int signal;
    bool displayWindow = false;
};

class ProgramCloseCaseTest : public ProgramCloseTest,
                             public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(ProgramCloseCaseTest, EndsWithZeroWhenStopped)
{
    const CloseCase &c = GetParam();
    if (c.paired) {
        ASSERT_NO_FATAL_FAILURE(pairBeforeStart());
    }
    ASSERT_NO_FATAL_FAILURE(startProgram(c.displayWindow));
    if (c.paired) {
        // A paired terminal starts its services (the push channel among them) with its key.
        EXPECT_FALSE(output.contains(QLatin1String("API key is empty"))) << output.toStdString();
    }
    // Let the channels and timers of a started terminal get going before it is stopped.
    testing_support::spin(1s);
    ::kill(static_cast<pid_t>(program.processId()), c.signal);
    expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramCloseCaseTest,
    ::testing::Values(CloseCase { "UnpairedTerminated", false, SIGTERM },
        CloseCase { "PairedTerminated", true, SIGTERM },
        CloseCase { "PairedInterrupted", true, SIGINT },
        // The customer display's window is held by the display; the close must not free it
        // before its owner does.
        CloseCase { "UnpairedWithDisplayTerminated", false, SIGTERM, true },
        CloseCase { "PairedWithDisplayTerminated", true, SIGTERM, true }),
    testing_support::rowName);

} // namespace
