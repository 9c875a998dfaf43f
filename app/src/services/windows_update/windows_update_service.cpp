/*
 * Keeps the installed build current: timed checks fetch the release feed, a newer package is
 * downloaded and verified, and a marker file on disk carries it over to a later install. That
 * marker is the only link between the two halves, so an install can happen in a later run than the
 * download. The install half runs at start-up and from the overnight tick; it verifies the package
 * again, removes the marker and hands over to the launch operation. The flags m_checking and
 * m_installing are tested and set between awaits, which keeps a check from starting beside another
 * check or an install. Failures end up as breadcrumbs or crash reports.
 */
#include "services/windows_update/windows_update_service.h"

#include "server/json/reading_thread.h"
#include "services/windows_update/release_signature.h"
#include "services/windows_update/windows_update_files.h"
#include "utils/clock.h"
#include "utils/timers.h"

#include "platform/crash_report.h"
#include "platform/release_install.h"
#include "platform/verified_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

constexpr char kReadyMarkerName[] = "ready.json";
// Builds the exception without throwing it, so call sites read as a throw and the compiler sees
// that the path ends there.
std::runtime_error updaterFailure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

QString updaterFailureText(const std::exception_ptr &error)
{
    return platform::reportExceptionFrom(error).value;
}

void reportUpdaterFailure(const std::exception_ptr &error)
{
    platform::CrashReportClient::instance().captureException(platform::reportExceptionFrom(error));
}

// Every pointer and touch event the application receives counts as staff at the terminal.
class PointerInputFilter final : public QObject
{
public:
    // The callback runs inside event delivery for each matching event, mouse moves included, so it
    // has to stay cheap.
    explicit PointerInputFilter(std::function<void()> onInput)
        : m_onInput(std::move(onInput))
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            m_onInput();
            break;
        // Other event types, key events among them, do not reset the idle time.
        default:
            break;
        }
        // The base filter returns false, so the event still reaches its target: this filter
        // watches and never consumes.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onInput;
};

// Takes the task by value so that this coroutine's frame owns it until it ends. Nobody awaits
// detached work, so an exception has to be reported here or it would be lost.
QCoro::Task<void> runUpdaterWork(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUpdaterFailure(std::current_exception());
    }
}

// Default launch operation for a service constructed directly without one. installReadyUpdate
// catches the failure, reports it and clears m_installing.
QCoro::Task<void> noInstaller(ReadyUpdate, WindowsUpdateConfig)
{
    throw updaterFailure(QStringLiteral("This install has no installer for updates"));
    // Never reached, but its presence makes the function a coroutine: the exception then travels
    // in the task to whoever awaits it.
    co_return;
}

// Upper bound on how long a finished install may wait for pending reports before the program ends.
constexpr std::chrono::milliseconds kReportFlushBeforeExit { 3000 };

// The arguments are taken by value because they must outlive the await below. The order matters:
// install first, then flush, then end the program. If the install throws, endProgram is not
// reached and the current build keeps running.
QCoro::Task<void> installThroughReleaseLayout(ReadyUpdate ready, WindowsUpdateConfig config,
    QString programDir, std::function<void()> endProgram)
{
    const std::optional<platform::ReleaseLayout> layout
        = platform::ReleaseLayout::ofProgramDir(programDir);
    if (!layout) {
        throw updaterFailure(
            QStringLiteral("The program in %1 is not installed for updates").arg(programDir));
    }
    // The new release gets the same feed, folder and key but its own build number. With build 120
    // installed and 121 ready, its configuration says 121; left at 120, the new program would see
    // 121 in the feed as an update again.
    WindowsUpdateConfig next = config;
    next.build = ready.build;
    platform::LinuxReleaseInstaller installer(*layout, config.build,
        QDir(config.updatesDir).filePath(QString::fromLatin1(platform::kReleaseSkipFile)));
    installer.install(ready.file, ready.build, next.toJson());
    co_await platform::CrashReportClient::instance().flush(kReportFlushBeforeExit);
    endProgram();
}

} // namespace

// The start counts as input, so an overnight install needs the full idle time after construction.
// Operations left empty are filled in here, so the rest of the class calls them without testing.
WindowsUpdateService::WindowsUpdateService(WindowsUpdateConfig config, WindowsUpdateTimings timings,
    WindowsUpdateOperations operations, std::shared_ptr<Timers> timers)
    : m_config(std::move(config))
    , m_timings(timings)
    , m_operations(std::move(operations))
    , m_timers(timers ? std::move(timers) : Timers::eventLoop())
    , m_lastInput(Clock::instance().now())
{
    // Copied so that the default operations capture the limits by value and do not depend on the
    // service's lifetime.
    const windows_update::UpdateHttpLimits limits = m_timings.http;
    if (!m_operations.fetchFeed) {
        m_operations.fetchFeed
            = [limits](QUrl url) { return windows_update::fetchText(std::move(url), limits); };
    }
    if (!m_operations.download) {
        m_operations.download = [limits](QUrl url, QString path) {
            return windows_update::downloadTo(std::move(url), std::move(path), limits);
        };
    }
    if (!m_operations.launchInstaller) {
        m_operations.launchInstaller = noInstaller;
    }
}

WindowsUpdateService::~WindowsUpdateService()
{
    *m_alive = false;
    // The application keeps a plain pointer to the filter, and the filter calls back into this
    // service, so it is taken out before either is destroyed.
    if (m_inputFilter && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(m_inputFilter.get());
    }
}

// The steps build on each other: a configuration must exist and parse before the health mark is
// written, and the installer default is chosen before construction, since the constructor would
// otherwise fill in the one that always fails.
std::unique_ptr<WindowsUpdateService> WindowsUpdateService::forThisInstall(WindowsUpdateSetup setup)
{
    try {
        const QString configPath
            = QDir(setup.programDir).filePath(QString::fromLatin1(kConfigFile));
        QFile file(configPath);
        if (!file.exists()) {
            return nullptr;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            throw updaterFailure(
                QStringLiteral("Cannot read %1: %2").arg(configPath, file.errorString()));
        }
        const std::optional<WindowsUpdateConfig> config
            = WindowsUpdateConfig::tryParse(QString::fromUtf8(file.readAll()));
        if (!config) {
            return nullptr;
        }
        // The start reached the updater: a watcher waiting on this release may keep it.
        try {
            // The mark is an empty file; its presence is the message. A failed write is only
            // logged, and the updater goes on.
            platform::writeFileVerified(
                QDir(setup.programDir).filePath(QString::fromLatin1(platform::kReleaseHealthMark)),
                QByteArray());
        } catch (const platform::FileWriteError &e) {
            qWarning("The updater could not write its health mark: %s", e.what());
        }
        if (!setup.operations.launchInstaller) {
            std::function<void()> endProgram = setup.endProgram;
            if (!endProgram) {
                endProgram = [] { QCoreApplication::exit(0); };
            }
            setup.operations.launchInstaller
                = defaultLaunchInstaller(setup.programDir, std::move(endProgram));
        }
        auto service = std::make_unique<WindowsUpdateService>(
            *config, setup.timings, std::move(setup.operations), std::move(setup.timers));
        if (QCoreApplication *application = QCoreApplication::instance()) {
            // The raw pointer stays valid when the unique_ptr is moved to the caller, since the
            // object itself does not move, and the filter belongs to that same object.
            WindowsUpdateService *raw = service.get();
            service->m_inputFilter
                = std::make_unique<PointerInputFilter>([raw] { raw->onUserInput(); });
            application->installEventFilter(service->m_inputFilter.get());
        }
        return service;
    } catch (...) {
        reportUpdaterFailure(std::current_exception());
        return nullptr;
    }
}

QCoro::Task<std::unique_ptr<WindowsUpdateService>> WindowsUpdateService::startForThisInstall(
    WindowsUpdateSetup setup)
{
    std::unique_ptr<WindowsUpdateService> service = forThisInstall(std::move(setup));
    if (service) {
        // A failure while starting is reported, and the service is still handed to the caller.
        try {
            co_await service->start();
        } catch (...) {
            reportUpdaterFailure(std::current_exception());
        }
    }
    co_return service;
}

QCoro::Task<void> WindowsUpdateService::start()
{
    // A waiting update goes first, before any timer is armed, so no check can run beside it. False
    // also covers a refused or failed install, and normal operation then continues.
    const bool launched = co_await installReadyUpdate(QStringLiteral("startup"));
    if (launched) {
        co_return; // the program is ending
    }
    armChecks(m_timings.firstCheck);
    armOvernight();
}

// Arms one shot that arms the next. With the default timings the first check comes 2 minutes after
// the start and the second an hour later, at 62 minutes.
void WindowsUpdateService::armChecks(std::chrono::milliseconds delay)
{
    const std::weak_ptr<bool> alive = m_alive;
    m_checkTimer = m_timers->after(delay, [this, alive] {
        // The service holds the only lasting reference to m_alive, so an expired pointer means it
        // is gone and no member may be touched.
        if (alive.expired()) {
            return;
        }
        // Armed before the check runs, so a slow or failing check cannot break the chain. If the
        // next one fires while a check is still going, checkOnce turns it away.
        armChecks(m_timings.checkEvery);
        runDetached(checkOnce());
    });
}

void WindowsUpdateService::armOvernight()
{
    const std::weak_ptr<bool> alive = m_alive;
    m_overnightTimer = m_timers->after(m_timings.overnightTick, [this, alive] {
        if (alive.expired()) {
            return;
        }
        // Re-armed first for the same reason as the feed checks; installReadyUpdate refuses to run
        // twice at once.
        armOvernight();
        runDetached(maybeInstallOvernight());
    });
}

std::function<QCoro::Task<void>(ReadyUpdate, WindowsUpdateConfig)>
WindowsUpdateService::defaultLaunchInstaller(QString programDir, std::function<void()> endProgram)
{
    // A plain lambda that calls a coroutine: the captures are copied into the coroutine's own
    // parameters, so the install does not depend on this closure staying alive across its awaits.
    return [programDir, endProgram](ReadyUpdate ready, WindowsUpdateConfig config) {
        return installThroughReleaseLayout(
            std::move(ready), std::move(config), programDir, endProgram);
    };
}

void WindowsUpdateService::runDetached(QCoro::Task<void> task)
{
    // A Task dropped unfinished keeps running and frees itself at its end.
    auto running = runUpdaterWork(std::move(task));
    Q_UNUSED(running);
}

QDateTime WindowsUpdateService::onUserInput()
{
    m_lastInput = Clock::instance().now();
    return m_lastInput;
}

// Installs from 03:00 to 04:59 local time, once the idle time has passed. With the default of 10
// minutes and a last touch at 02:55, the tick at 03:04 does nothing and one at 03:05 or later may
// install.
QCoro::Task<void> WindowsUpdateService::maybeInstallOvernight()
{
    const QDateTime now = Clock::instance().now();
    const int hour = now.toLocalTime().time().hour();
    if ((hour == 3 || hour == 4)
        && m_lastInput.msecsTo(now) >= qint64(m_timings.idleBeforeInstall.count())) {
        co_await installReadyUpdate(QStringLiteral("overnight"));
    }
}

QString WindowsUpdateService::readyFile() const
{
    return QDir(m_config.updatesDir).filePath(QString::fromLatin1(kReadyMarkerName));
}

QString WindowsUpdateService::skipFile() const
{
    return QDir(m_config.updatesDir).filePath(QString::fromLatin1(platform::kReleaseSkipFile));
}

// The path follows from the build number alone, never from the feed or the marker. Others compare
// against it, so it is made absolute to match however the marker spells the folder.
QString WindowsUpdateService::expectedPackage(qint64 build) const
{
    return QFileInfo(QDir(m_config.updatesDir).filePath(windows_update::packageFileName(build)))
        .absoluteFilePath();
}

std::optional<qint64> WindowsUpdateService::skippedBuild() const
{
    return windows_update::readSkippedBuild(skipFile());
}

// With build 120 installed, 120 and below are refused, and 121 is accepted unless the skip file
// names 121. A skip covers that one build, so 122 is still wanted. With no skipped build the
// comparison is unequal and the build passes.
bool WindowsUpdateService::wanted(qint64 build) const
{
    if (m_config.build >= build) {
        return false;
    }
    return skippedBuild() != build;
}

// A missing, unreadable or malformed marker all mean that nothing is ready.
std::optional<ReadyUpdate> WindowsUpdateService::readReady() const
{
    QFile file(readyFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return ReadyUpdate::tryParse(file.readAll());
}

void WindowsUpdateService::discardReady()
{
    // Read before the marker is removed, because the package's path is known only from it.
    const std::optional<ReadyUpdate> ready = readReady();
    QFile::remove(readyFile());
    // Only the package the updater itself would have downloaded is deleted: the marker's path is
    // not trusted to point anywhere else.
    if (ready && QFileInfo(ready->file).absoluteFilePath() == expectedPackage(ready->build)) {
        QFile::remove(ready->file);
    }
}

// Returns true only after the launch operation finished without throwing. A marker that fails a
// test is discarded with its package, so it is not tried again at the next tick; the next check
// may download the build anew.
QCoro::Task<bool> WindowsUpdateService::installReadyUpdate(QString reason)
{
    if (m_installing) {
        co_return false;
    }
    const std::optional<ReadyUpdate> ready = readReady();
    if (!ready) {
        co_return false;
    }
    const QString package = expectedPackage(ready->build);
    bool verified = false;
    // Cheap tests come before hashing. A marker for build 121 left behind once 121 is installed
    // fails the first one and is cleaned up below without a breadcrumb.
    if (wanted(ready->build) && QFileInfo(ready->file).absoluteFilePath() == package
        && QFileInfo(package).isFile()) {
        // Checked again just before it is unpacked: the file may have changed since it was
        // downloaded, and only the release key's signature makes it trusted.
        m_installing = true; // no check starts while the package is read
        // The closure copies all it needs, because it runs on the reading thread and must not
        // touch the service's members. It returns the reason for a refusal, or an empty text when
        // the package passes.
        std::function<QString()> check
            = [package, build = ready->build, digest = ready->sha256, key = m_config.publicKey,
                  signature = ready->signature] {
                  // The signature covers the digest text, not the file, so the file must first be
                  // shown to have that digest; otherwise a valid signature would say nothing about
                  // these bytes.
                  if (platform::fileSha256(package) != digest) {
                      return QStringLiteral("its checksum does not match");
                  }
                  try {
                      windows_update::requireSignedRelease(key, build, digest, signature);
                  } catch (const std::exception &e) {
                      return QString::fromUtf8(e.what());
                  }
                  return QString();
              };
        const QString refusal = co_await reading_thread::run(std::move(check));
        verified = refusal.isEmpty();
        if (!verified) {
            breadcrumb(
                QStringLiteral("Build %1 was not installed: %2").arg(ready->build).arg(refusal));
        }
        m_installing = false;
    }
    if (!verified) {
        discardReady();
        co_return false;
    }
    // There is no await between clearing the flag above and setting it here, so nothing slips in.
    // After a successful launch it stays set, which keeps checks and further installs away while
    // the program ends.
    m_installing = true;
    try {
        platform::ReportScope scope;
        scope.tags.insert(QStringLiteral("update_reason"), reason);
        platform::CrashReportClient::instance().captureMessage(
            QStringLiteral("Windows POS updating from build %1 to %2")
                .arg(m_config.build)
                .arg(ready->build),
            platform::ReportLevel::Info, scope);
        // The marker goes before the launch, so an install that fails or crashes is not repeated
        // from it at each start. If it cannot be removed, the install is called off.
        if (!QFile::remove(readyFile())) {
            throw updaterFailure(QStringLiteral("Cannot delete %1").arg(readyFile()));
        }
        // Aggregates are named before the await: copied inside its operand they are destroyed
        // twice.
        ReadyUpdate toInstall = *ready;
        WindowsUpdateConfig installed = m_config;
        co_await m_operations.launchInstaller(std::move(toInstall), std::move(installed));
        co_return true;
    } catch (...) {
        m_installing = false;
        reportUpdaterFailure(std::current_exception());
    }
    co_return false;
}

// Failures become breadcrumbs rather than reports and do not leave this method, so the flag is
// cleared and the next timed check tries again.
QCoro::Task<void> WindowsUpdateService::checkOnce()
{
    if (m_checking || m_installing) {
        co_return;
    }
    m_checking = true;
    try {
        windows_update::requireSafeAddress(m_config.feed);
        if (m_config.publicKey.trimmed().isEmpty()) {
            throw updaterFailure(QStringLiteral(
                "This install has no release key (\"publicKey\" in windows_update.json): no "
                "update is trusted without one"));
        }
        // The changing query is only for the request; the package's address is resolved against
        // the configured feed address below.
        const QUrl feedUrl = windows_update::cacheBusted(
            m_config.feed, Clock::instance().now().toMSecsSinceEpoch());
        const QString text = co_await m_operations.fetchFeed(feedUrl);
        const std::optional<WindowsUpdateFeed> feed
            = WindowsUpdateFeed::tryParse(text, m_config.feed);
        if (!feed) {
            throw updaterFailure(QStringLiteral("The release feed is not a valid document"));
        }
        const std::optional<ReadyUpdate> ready = readReady();
        // A build that is already waiting is not fetched again each hour. With 121 ready and 122
        // in the feed, 122 is downloaded and takes over the marker.
        if (wanted(feed->build) && !(ready && ready->build == feed->build)) {
            WindowsUpdateFeed release = *feed;
            co_await download(std::move(release));
        }
    } catch (...) {
        breadcrumb(
            QStringLiteral("Update check failed: ") + updaterFailureText(std::current_exception()));
    }
    m_checking = false;
}

// The steps run from least to most committed: address, download to a side file, digest, signature,
// rename, marker. Until the marker is written an earlier ready update stays installable, because
// its marker and package are untouched.
QCoro::Task<void> WindowsUpdateService::download(WindowsUpdateFeed feed)
{
    windows_update::requireSafeAddress(feed.file);
    // The package comes from the feed's own host: the feed cannot send the terminal elsewhere.
    if (feed.file.scheme() != m_config.feed.scheme() || feed.file.host() != m_config.feed.host()
        || feed.file.port() != m_config.feed.port()) {
        // The query and user info are left out of the message, since it ends up in a breadcrumb
        // and could otherwise carry credentials.
        throw updaterFailure(QStringLiteral("Refused %1: packages come only from %2")
                                 .arg(feed.file.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo),
                                     m_config.feed.host()));
    }
    if (!QDir().mkpath(m_config.updatesDir)) {
        throw updaterFailure(QStringLiteral("Cannot create %1").arg(m_config.updatesDir));
    }
    const QString target = expectedPackage(feed.build);
    // The final name is given only to a complete, verified package; an interrupted download leaves
    // just the side file.
    const QString part = target + QStringLiteral(".part");
    const QString digest = co_await m_operations.download(feed.file, part);
    // An exact text comparison: the feed's digest is held in lower case, so the download operation
    // must return lower case too.
    if (digest != feed.sha256) {
        QFile::remove(part);
        breadcrumb(QStringLiteral("Download of build %1 failed its checksum").arg(feed.build));
        co_return;
    }
    // The signature binds the build to this digest: a package signed for another (older) build
    // is refused whatever build the feed names.
    try {
        windows_update::requireSignedRelease(
            m_config.publicKey, feed.build, feed.sha256, feed.signature);
    } catch (const std::exception &e) {
        QFile::remove(part);
        breadcrumb(QStringLiteral("Download of build %1 failed its signature check: %2")
                       .arg(feed.build)
                       .arg(QString::fromUtf8(e.what())));
        co_return;
    }
    // QFile::rename does not overwrite, so a package left from an earlier attempt at this build
    // has to go first.
    if (QFile::exists(target) && !QFile::remove(target)) {
        throw updaterFailure(QStringLiteral("Cannot replace %1").arg(target));
    }
    if (!QFile::rename(part, target)) {
        throw updaterFailure(QStringLiteral("Cannot rename %1 to %2").arg(part, target));
    }
    ReadyUpdate ready;
    ready.build = feed.build;
    ready.version = feed.version;
    ready.file = target;
    ready.sha256 = feed.sha256;
    ready.signature = feed.signature;
    // Flushed off the UI thread, as the package was: a flush can take a frame or more on a busy
    // disk.
    std::function<bool()> mark = [marker = readyFile(), bytes = ready.toJson()] {
        platform::writeFileVerified(marker, bytes);
        return true;
    };
    try {
        co_await reading_thread::run(std::move(mark));
    } catch (const platform::FileWriteError &e) {
        // Without its marker the package is never installed nor cleaned up: it goes now, and the
        // next check downloads it again.
        QFile::remove(target);
        throw updaterFailure(QString::fromUtf8(e.what()));
    }
    // Runs only once the new marker is on disk, since until then the old marker may still name one
    // of the older packages.
    windows_update::deleteOldDownloads(m_config.updatesDir, target);
    breadcrumb(QStringLiteral("Build %1 downloaded, ready to install").arg(feed.build));
}

void WindowsUpdateService::breadcrumb(const QString &message)
{
    platform::Breadcrumb crumb;
    crumb.category = QStringLiteral("windows_update");
    crumb.message = message;
    crumb.level = platform::ReportLevel::Info;
    platform::CrashReportClient::instance().addBreadcrumb(std::move(crumb));
}
