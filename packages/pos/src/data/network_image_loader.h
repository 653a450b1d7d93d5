#pragma once

#include "pos/ports/pos_image_loader.h"

#include <QCache>
#include <QSslConfiguration>

#include <memory>

class QNetworkAccessManager;

namespace kuvra {

// Pictures over HTTP or HTTPS, kept in memory by address so that cards scrolled back into view
// do not fetch again. Bounded: a picture of more than maxBytes, or one that would decode to more
// than 32 MiB of pixels, is refused rather than read. tls is whom HTTPS trusts (the platform's
// authorities unless a test adds its own).
class NetworkImageLoader final : public PosImageLoader {
public:
    explicit NetworkImageLoader(qint64 maxBytes = 8 * 1024 * 1024,
                                QSslConfiguration tls = QSslConfiguration::defaultConfiguration());
    ~NetworkImageLoader() override;

    QCoro::Task<QImage> load(QString url) override;

private:
    qint64 maxBytes_;
    QSslConfiguration tls_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QCache<QString, QImage> cache_;
};

} // namespace kuvra
