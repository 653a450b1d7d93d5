#pragma once

#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

namespace kuvra {

// Fetches product pictures by their address. A failure (no such picture, no network, bytes that
// are not an image) is thrown; the product card then shows its placeholder.
class PosImageLoader {
public:
    virtual ~PosImageLoader() = default;

    virtual QCoro::Task<QImage> load(QString url) = 0;
};

// The pictures of the product grid: fetched over the network unless overridden.
extern const Provider<PosImageLoader> posImageLoaderProvider;

} // namespace kuvra
