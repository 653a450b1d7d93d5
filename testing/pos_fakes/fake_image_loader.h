#pragma once

#include "pos/ports/pos_image_loader.h"

#include <QHash>
#include <QStringList>

namespace kuvra::testing {

// Product pictures from memory: an address given a picture answers it, any other address fails
// as a missing picture would. Every address asked for is logged.
class FakeImageLoader final : public PosImageLoader {
public:
    QCoro::Task<QImage> load(QString url) override;

    void setImage(const QString &url, const QImage &image) { images_.insert(url, image); }
    const QStringList &requests() const { return requests_; }

private:
    QHash<QString, QImage> images_;
    QStringList requests_;
};

} // namespace kuvra::testing
