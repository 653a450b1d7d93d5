#include "pos/ports/pos_image_loader.h"

#include "pos/data/network_image_loader.h"

namespace kuvra {

const Provider<PosImageLoader> posImageLoaderProvider(QStringLiteral("posImageLoaderProvider"), [](ProviderContainer &) {
    return std::make_shared<NetworkImageLoader>();
});

} // namespace kuvra
