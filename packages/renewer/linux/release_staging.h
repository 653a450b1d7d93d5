#pragma once

#include <QByteArrayView>
#include <QString>

#include <atomic>

namespace kuvra::renewer {

struct StagingLimits {
    qint64 maxEntries = 50'000;
    qint64 maxTotalBytes = qint64(4) << 30; // unpacked file contents
    qsizetype maxPathBytes = 1024;
};

// Unpacks a release archive (tar, plain or compressed with gzip, xz or zstd) into a fresh folder
// "<releasesDir>/.staging-XXXXXX" and returns its path. Only regular files and folders are
// taken; an absolute path, a "..", a link of either kind, a device, a pipe, a set-id bit, an entry
// that comes twice, a limit passed or a release without an executable "bin/kuvra-work" refuses
// the whole archive with ReleaseRejected, and then nothing of it stays on disk. Everything
// written is synced before the path is returned. Files keep their execute bits and lose group
// and world write; folders are 0755. Safe to run off the main thread; stop, when set, ends it
// early as a refusal.
QString stageRelease(QByteArrayView archive, const QString &releasesDir, const StagingLimits &limits = {},
                     const std::atomic<bool> *stop = nullptr);

// Flushes a folder's own entries (names made, renamed or removed in it) to disk.
void syncFolder(const QString &path);

} // namespace kuvra::renewer
