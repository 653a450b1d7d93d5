/*
 * Serves preset pictures by URL, recording each request before any hold, and throws StateError for
 * an unknown URL once released.
 */
#include "pos_fakes/fake_image_loader.h"

#include "sync/errors.h"

namespace kuvra::testing {

QCoro::Task<QImage> FakeImageLoader::load(QString url)
{
    requests_.append(url);
    while (held_) {
        const SharedResult<void> gate = *held_;
        co_await gate.wait();
    }
    const auto found = images_.constFind(url);
    if (found == images_.constEnd())
        throw StateError("No picture at " + url.toStdString());
    co_return *found;
}

void FakeImageLoader::hold()
{
    if (!held_)
        held_.emplace();
}

void FakeImageLoader::release()
{
    if (!held_)
        return;
    SharedResult<void> gate = *held_;
    // Cleared before the gate opens, so woken loads leave their loop unless held anew.
    held_.reset();
    gate.setValue();
}

} // namespace kuvra::testing
