#include "single_instance.h"

#include "host_log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The message a second start sends; one line so that the listener can read it whole.
constexpr char kRaise[] = "raise\n";
constexpr int kNotifyTimeoutMs = 2000;
constexpr qint64 kMaxMessage = 64;
// How often a start that waits for the lock tries it again.
constexpr std::chrono::milliseconds kLockRetry { 100 };

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{ }

SingleInstance::~SingleInstance()
{
    letGo();
}

void SingleInstance::letGo()
{
    if (m_server != nullptr) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

QString SingleInstance::defaultFolder()
{
    // The runtime folder belongs to the user's session, like a per-logon name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::temp().filePath(QStringLiteral("orvanta-pos-%1").arg(::getuid()));
    }
    return folder;
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kName) + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kName) + QStringLiteral(".sock"));
}

SingleInstance::Claim SingleInstance::claim(
    std::chrono::milliseconds wait, const std::function<void()> &whileTaken)
{
    if (m_lockFd >= 0) {
        return Claim::first;
    }
    QDir().mkpath(m_folder);
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without a lock file there is no way to tell; starting beats refusing to start.
        qCWarning(lcHost, "The single-instance lock %s cannot be opened; starting anyway",
            path.constData());
        return Claim::first;
    }
    QElapsedTimer waited;
    waited.start();
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    while (!held && std::chrono::milliseconds(waited.elapsed()) < wait) {
        if (whileTaken) {
            whileTaken();
        }
        // Before the event loop runs: nothing else of this program waits on this thread yet.
        std::this_thread::sleep_for(kLockRetry);
        held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    if (!held) {
        ::close(fd);
        notifyRunning();
        return Claim::alreadyRunning;
    }
    m_lockFd = fd;
    listen();
    return Claim::first;
}

void SingleInstance::listen()
{
    // Holding the lock means no live instance listens: a socket file left behind is stale.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qCWarning(lcHost, "A second start cannot reach this one: %s",
            qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                while (peer->canReadLine()) {
                    if (peer->readLine(kMaxMessage) == kRaise) {
                        qCInfo(lcHost, "Another start asked this terminal to raise its window");
                        emit raiseRequested();
                    }
                }
                // Only one short line is ever sent; a longer one is not a start of ours.
                if (peer->bytesAvailable() > kMaxMessage) {
                    peer->abort();
                }
            });
        }
    });
}

void SingleInstance::notifyRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kNotifyTimeoutMs)) {
        return; // still starting up: it shows its own window soon
    }
    socket.write(kRaise);
    socket.waitForBytesWritten(kNotifyTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kNotifyTimeoutMs);
    }
}
