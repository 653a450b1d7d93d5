#pragma once

#include "release_staging.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace kuvra::renewer {

struct PreparedRelease {
    QString name;         // the lower-case hex SHA-256 of the archive
    bool created = false; // false: the same archive had been unpacked before, and is used again
};

// Turns a downloaded archive into "<releasesDir>/<name>": checks that it is exactly length bytes
// and that its signature holds against the release key, and only then unpacks it (stageRelease)
// and renames the staged folder into place. The folder's name comes from the archive's bytes,
// never from the feed. ReleaseRejected on any refusal, with nothing of this archive left behind
// but the download itself. Runs off the main thread.
PreparedRelease prepareRelease(const QString &archivePath, qint64 length, const QByteArray &releaseKey,
                               const QString &edSignature, const QString &releasesDir,
                               const StagingLimits &limits = {}, const std::atomic<bool> *stop = nullptr);

} // namespace kuvra::renewer
