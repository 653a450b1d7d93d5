/*
 * Fetches a picture by its address, decodes it and keeps the result in a memory cache. A cached
 * picture is returned without touching the network; otherwise the address is checked, the download
 * is cut off once it passes the byte limit, and the decoder gets a limit of its own, because a
 * small file can unpack to a huge image. Failures leave as exceptions and are not cached, so a
 * later call tries again.
 */
#include "pos/data/network_image_loader.h"

#include "sync/errors.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace kuvra {
namespace {

// The cache counts cost in KiB, so this is 64 MiB of decoded pixels.
constexpr int kCacheKiB = 64 * 1024;
constexpr int kDecodeLimitMiB = 32;
constexpr auto kTimeout = std::chrono::seconds(20);

} // namespace

NetworkImageLoader::NetworkImageLoader(qint64 maxBytes, QSslConfiguration tls)
    : maxBytes_(maxBytes), tls_(std::move(tls)), network_(std::make_unique<QNetworkAccessManager>()), cache_(kCacheKiB)
{
    // Redirects from HTTPS down to HTTP are refused.
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The timeout runs while no bytes move, so a slow download that keeps progressing may take
    // longer.
    network_->setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kTimeout).count()));
}

NetworkImageLoader::~NetworkImageLoader() = default;

QCoro::Task<QImage> NetworkImageLoader::load(QString url)
{
    if (const QImage *cached = cache_.object(url))
        co_return QImage(*cached);
    // A product's address comes from the shop's data: only web addresses are fetched, never a
    // local file or a resource of the app.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        throw FormatError("Not a web address: " + url.toStdString());

    QNetworkRequest request(address);
    request.setSslConfiguration(tls_);
    // The manager owns the reply and deletes it when it is destroyed itself, which can happen
    // during the wait; the QPointer then turns null, and this is checked before any member is used
    // again.
    QPointer<QNetworkReply> reply = network_->get(request);
    const qint64 maxBytes = maxBytes_;
    const auto stopPastTheLimit = [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes && reply)
            reply->abort();
    };
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(), stopPastTheLimit);
    QNetworkReply *raw = reply.data();
    co_await qCoro(raw).waitForFinished();
    if (!reply)
        throw StateError("The picture's request was dropped");
    const auto later = [](QNetworkReply *r) { r->deleteLater(); };
    // Deleted later, not at once, because the coroutine may be resumed from within the reply's own
    // signal.
    std::unique_ptr<QNetworkReply, decltype(later)> done(reply.data(), later);
    if (reply->error() != QNetworkReply::NoError)
        throw StateError("The picture could not be fetched: " + reply->errorString().toStdString());
    // Asking for one byte beyond the limit tells a picture of exactly the limit from a larger one.
    const QByteArray bytes = reply->read(maxBytes_ + 1);
    if (bytes.size() > maxBytes_)
        throw FormatError("The picture is too large");

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kDecodeLimitMiB);
    QImage image = reader.read();
    if (image.isNull())
        throw FormatError("Not a picture: " + reader.errorString().toStdString());
    // The cost is at least 1, so pictures under 1 KiB count too; 40,000 bytes of pixels cost 39.
    // The cache owns its copy and may evict it at any insert.
    cache_.insert(url, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    co_return image;
}

} // namespace kuvra
