/*
 * Queues one event per image, so start() returns before the first frame is emitted.
 */
#include "scripted_frames.h"

#include <QMetaObject>

namespace kuvra::testing {

void ScriptedFrames::start()
{
    for (const QImage &image : frames_)
        QMetaObject::invokeMethod(this, [this, image] { emit frame(image); }, Qt::QueuedConnection);
}

} // namespace kuvra::testing
