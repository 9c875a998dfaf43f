#include "services/windows_update/windows_update_http.h"

#include "config/api_urls.h"
#include "server/json/reading_thread.h"
#include "utils/completion_signal.h"

#include "platform/verified_file.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>

namespace windows_update {

namespace {

QNetworkAccessManager &updateNetwork()
{
    // One client for the process's life, made on the thread that first needs it (the UI thread);
    // it is never destroyed, so no reply outlives it.
    static auto *network = [] {
        auto *made = new QNetworkAccessManager;
        made->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        return made;
    }();
    return *network;
}

std::runtime_error updateFailure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// A redirect keeps to a safe address and never goes from https to plain http.
bool redirectAllowed(const QUrl &from, const QUrl &to)
{
    const bool downgrade = from.scheme() == QLatin1String("https")
        && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    return !downgrade && isSecureOrLoopbackUrl(to);
}

// A GET on the updater's client. Redirects are checked one by one; a refused one ends the reply
// and is kept to be named in the failure.
class UpdateGet
{
public:
    UpdateGet(const QUrl &url, const UpdateHttpLimits &limits)
    {
        requireSafeAddress(url);
        QNetworkRequest request(url);
        request.setTransferTimeout(int(limits.receive.count()));
        request.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        m_reply.reset(updateNetwork().get(request));
        QNetworkReply *reply = m_reply.get();
        m_at = url;
        QObject::connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl &to) {
            if (redirectAllowed(m_at, to)) {
                m_at = to;
                emit reply->redirectAllowed();
            } else {
                m_refusedRedirect = to;
                reply->abort();
            }
        });
    }

    QNetworkReply *reply() const { return m_reply.get(); }

    bool statusIsBad() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && (status.toInt() < 200 || status.toInt() > 299);
    }

    QCoro::Task<void> finished()
    {
        co_await qCoro(m_reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    }

    // Throws the failure of a finished reply, if any.
    void check() const
    {
        if (!m_refusedRedirect.isEmpty()) {
            throw updateFailure(QStringLiteral("Refused a redirect to %1")
                                    .arg(m_refusedRedirect.toString(QUrl::RemoveQuery)));
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (statusIsBad()) {
            throw updateFailure(QStringLiteral("%1 answered HTTP %2")
                                    .arg(m_reply->url().toString(QUrl::RemoveQuery))
                                    .arg(status.toInt()));
        }
        if (m_reply->error() != QNetworkReply::NoError) {
            throw updateFailure(m_reply->errorString());
        }
        if (!status.isValid()) {
            throw updateFailure(QStringLiteral("No HTTP answer from %1")
                                    .arg(m_reply->url().toString(QUrl::RemoveQuery)));
        }
    }

private:
    struct Later
    {
        void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
    };
    std::unique_ptr<QNetworkReply, Later> m_reply;
    QUrl m_at; // where the request is: the address asked, then each redirect allowed
    QUrl m_refusedRedirect;
};

// A package is taken from the reply a piece at a time, and the reply holds at most a few pieces:
// each read on the UI thread copies a bounded amount, however far the network ran ahead of the
// disk, and the download pauses while the disk catches up.
constexpr qint64 kDownloadPiece = 256 * 1024;
constexpr qint64 kDownloadBuffer = 4 * kDownloadPiece;

// Waits until the reply has more of its body or has finished.
QCoro::Task<void> nextArrival(QNetworkReply *reply)
{
    const auto arrived = std::make_shared<CompletionSignal>();
    CompletionSignal *signal = arrived.get();
    const QMetaObject::Connection more
        = QObject::connect(reply, &QNetworkReply::readyRead, signal, &CompletionSignal::finish);
    const QMetaObject::Connection ended
        = QObject::connect(reply, &QNetworkReply::finished, signal, &CompletionSignal::finish);
    co_await qCoro(signal, &CompletionSignal::done);
    QObject::disconnect(more);
    QObject::disconnect(ended);
}

} // namespace

void requireSafeAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !isSecureOrLoopbackUrl(url)) {
        throw updateFailure(QStringLiteral("Refused %1: updates come only over https")
                                .arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    }
}

QCoro::Task<QString> fetchText(QUrl url, UpdateHttpLimits limits)
{
    UpdateGet get(url, limits);
    co_await get.finished();
    get.check();
    co_return QString::fromUtf8(get.reply()->readAll());
}

QCoro::Task<QString> downloadTo(QUrl url, QString path, UpdateHttpLimits limits)
{
    // The file is written, flushed and read back on the reading thread: a package of a hundred
    // megabytes takes the best part of a second to commit, which the screen must not wait for.
    // The reading thread runs one job at a time, in order, so the writer is never used by two.
    std::shared_ptr<platform::VerifiedFileWriter> file;
    try {
        file = std::make_shared<platform::VerifiedFileWriter>(path, 0644);
    } catch (const platform::FileWriteError &e) {
        throw updateFailure(QString::fromUtf8(e.what()));
    }
    UpdateGet get(url, limits);
    QNetworkReply *reply = get.reply();
    reply->setReadBufferSize(kDownloadBuffer);
    for (;;) {
        if (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kDownloadPiece);
            if (get.statusIsBad()) {
                continue; // an error page is not the package
            }
            std::function<bool()> write = [file, chunk] {
                file->write(chunk);
                return true;
            };
            try {
                co_await reading_thread::run(std::move(write));
            } catch (const platform::FileWriteError &e) {
                reply->abort();
                throw updateFailure(QString::fromUtf8(e.what()));
            }
            continue;
        }
        if (reply->isFinished()) {
            break;
        }
        co_await nextArrival(reply);
    }
    get.check();
    std::function<QString()> commit = [file] { return file->commit(); };
    try {
        // The digest is of what reached the disk, read back, not of what was received.
        co_return co_await reading_thread::run(std::move(commit));
    } catch (const platform::FileWriteError &e) {
        throw updateFailure(QString::fromUtf8(e.what()));
    }
}

} // namespace windows_update
