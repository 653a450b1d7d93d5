#include "pos_fakes/fake_image_loader.h"

#include "sync/errors.h"

namespace kuvra::testing {

QCoro::Task<QImage> FakeImageLoader::load(QString url)
{
    requests_.append(url);
    const auto found = images_.constFind(url);
    if (found == images_.constEnd())
        throw StateError("No picture at " + url.toStdString());
    co_return *found;
}

} // namespace kuvra::testing
