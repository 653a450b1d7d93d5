/*
 * Supplies the default picture loader; the provider is given a factory function, not a ready-made
 * loader.
 */
#include "pos/ports/pos_image_loader.h"

#include "pos/data/network_image_loader.h"

namespace kuvra {
namespace {

std::shared_ptr<PosImageLoader> overTheNetwork(ProviderContainer &) { return std::make_shared<NetworkImageLoader>(); }

} // namespace

const Provider<PosImageLoader> posImageLoaderProvider(QStringLiteral("posImageLoaderProvider"), overTheNetwork);

} // namespace kuvra
