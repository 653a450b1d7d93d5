#pragma once

#include "pos/ports/pos_image_loader.h"
#include "sync/shared_result.h"

#include <QHash>
#include <QStringList>

namespace kuvra::testing {

// Product pictures from memory: an address given a picture answers it, any other address fails
// as a missing picture would. Every address asked for is logged; hold() keeps the answers back
// until release(), for screens that are gone by the time a picture arrives.
class FakeImageLoader final : public PosImageLoader {
public:
    QCoro::Task<QImage> load(QString url) override;

    void setImage(const QString &url, const QImage &image) { images_.insert(url, image); }
    const QStringList &requests() const { return requests_; }
    void hold();
    void release();

private:
    QHash<QString, QImage> images_;
    QStringList requests_;
    std::optional<SharedResult<void>> held_;
};

} // namespace kuvra::testing
