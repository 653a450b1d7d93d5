/*
 * Fetches one https address as a coroutine and streams the body to a callback without holding it
 * whole. Pieces are taken as they arrive and once more after the reply finishes; the first refusal
 * is stored in a shared Progress and aborts the reply, which also ends the wait. Error, status and
 * final address are checked only after that, so the sink may already have had bytes of an answer
 * that is then rejected, and its output counts only once the task has returned.
 */
#include "release_download.h"

#include "update_errors.h"
#include "update_settings.h"

#include "sync/shared_result.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <optional>

namespace kuvra::renewer {
namespace {

constexpr int maxRedirects = 5;
constexpr int transferTimeoutMs = 60'000;

// A reply must not be deleted from within a slot of its own signals, and the coroutine may resume
// in one.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

QNetworkRequest requestFor(const QUrl &address, const QSslConfiguration &tls)
{
    QNetworkRequest request(address);
    request.setSslConfiguration(tls);
    // Lets a redirect go to https but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Fixed values in place of Qt's defaults, which would describe this machine's languages.
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Kuvra Work updater"));
    request.setRawHeader("Accept-Language", "*");
    // Ends a transfer in which no bytes move for this long; a slow one that keeps moving goes on.
    request.setTransferTimeout(transferTimeoutMs);
    return request;
}

struct Progress {
    qint64 received = 0;
    std::optional<std::string> refusal;
};

} // namespace

// address, tls and sink are taken by value so that they live in the coroutine's frame across the
// wait. network and *running are not copied and must outlive the task.
QCoro::Task<qint64> fetchOverHttps(QNetworkAccessManager &network, QUrl address, QSslConfiguration tls, qint64 limit,
                                   std::function<bool(QByteArrayView)> sink, QPointer<QNetworkReply> *running)
{
    if (!isHttpsAddress(address))
        throw ReleaseRejected("Only https addresses are fetched");
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network.get(requestFor(address, tls)));
    if (running)
        *running = reply.get();
    // Shared with the readyRead connection, which lasts until the reply is really deleted, and
    // that can be after this coroutine has ended.
    auto progress = std::make_shared<Progress>();
    QNetworkReply *raw = reply.get();
    auto take = [raw, progress, limit, sink] {
        // After a refusal or an owner's abort there is nothing more to take; the closed reply must
        // not be read.
        if (progress->refusal || !raw->isOpen())
            return;
        const QByteArray piece = raw->readAll();
        // Counted before the sink sees it: with a limit of 10 and 8 bytes received, a piece of 3
        // makes 11 and is refused whole. Exactly 10 passes.
        progress->received += piece.size();
        if (progress->received > limit)
            progress->refusal = "The server sent more than " + std::to_string(limit) + " bytes";
        else if (!piece.isEmpty() && !sink(piece))
            progress->refusal = "What the server sent cannot be kept";
        if (progress->refusal)
            raw->abort();
    };
    SharedResult<void> finished;
    QObject::connect(raw, &QIODevice::readyRead, raw, take);
    QObject::connect(raw, &QNetworkReply::finished, raw, [finished]() mutable { finished.setValue(); });
    auto waiting = finished.wait();
    co_await std::move(waiting);
    // Takes what was still buffered when the reply finished.
    take();
    if (running)
        *running = nullptr;

    // Comes before the error test, because abort() leaves a "cancelled" error that would hide the
    // real reason.
    if (progress->refusal)
        throw ReleaseRejected(*progress->refusal);
    if (raw->error() != QNetworkReply::NoError)
        throw ReleaseRejected("Fetching " + address.toDisplayString().toStdString()
                              + " failed: " + raw->errorString().toStdString());
    // Gives 0 when there is no status, which is refused like any other value but 200.
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        throw ReleaseRejected("The server answered " + std::to_string(status) + " for "
                              + address.toDisplayString().toStdString());
    // url() is the address after redirects, not the one asked for.
    if (!isHttpsAddress(raw->url()))
        throw ReleaseRejected("The server redirected away from https");
    co_return progress->received;
}

} // namespace kuvra::renewer
