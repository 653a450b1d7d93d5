/*
 * Works out the install root from the running program's path, and reads, switches and tidies what
 * lies in it. Everything starts from find(), which throws unless the folder layout, the "current"
 * link and the write permissions all fit; the other methods build their paths from the root it
 * gives. A switch goes through a randomly named link beside "current", and removeLeftovers()
 * clears such links together with unfinished entries in the releases folder.
 */
#include "install_root.h"

#include "release_staging.h"
#include "update_errors.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kuvra::renewer {
namespace {

bool isWritableFolder(const QString &path)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    // lstat does not follow a link, so a link to a folder is refused even when its target is
    // writable.
    return ::lstat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode) && ::access(name.constData(), W_OK) == 0;
}

} // namespace

InstallRoot InstallRoot::find(const QString &programPath)
{
    const QString program = QFileInfo(programPath).canonicalFilePath();
    if (program.isEmpty())
        throw UpdaterUnavailable("The running program cannot be found");
    const QFileInfo programInfo(program);
    const QDir bin = programInfo.dir();
    // From /opt/k/releases/ab/bin/kuvra-work, release goes up once to /opt/k/releases/ab, releases
    // twice to /opt/k/releases, and rootDir below once more to /opt/k.
    QDir release = bin;
    QDir releases = bin;
    if (programInfo.fileName() != QStringLiteral("kuvra-work") || bin.dirName() != QStringLiteral("bin")
        || !release.cdUp() || !releases.cdUp() || !releases.cdUp()
        || releases.dirName() != QStringLiteral("releases"))
        throw UpdaterUnavailable("The running program is not in an install root");
    QDir rootDir = releases;
    if (!rootDir.cdUp())
        throw UpdaterUnavailable("The running program is not in an install root");
    const InstallRoot root(rootDir.path());

    const QFileInfo current(root.path() + QStringLiteral("/current"));
    // A dangling link has an empty canonical path, so it fails the comparison too.
    if (!current.isSymLink() || current.canonicalFilePath() != release.canonicalPath())
        throw UpdaterUnavailable("\"current\" does not link to the running release");
    if (!isWritableFolder(root.path()) || !isWritableFolder(root.releasesPath()))
        throw UpdaterUnavailable("The install root cannot be written");
    return root;
}

QByteArray InstallRoot::currentTarget() const
{
    const QByteArray link = QFile::encodeName(path_ + QStringLiteral("/current"));
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), target.data(), std::size_t(target.size()));
    // readlink does not report a cut-off target, so a result that fills all 4096 bytes counts as a
    // failure; 4095 is the longest one taken.
    if (length < 0 || length >= target.size())
        throw StateError(std::string("Cannot read \"current\": ") + std::strerror(errno));
    target.truncate(length);
    return target;
}

void InstallRoot::pointCurrentAt(const QByteArray &target) const
{
    // Made in the same folder as "current", so the rename stays on one file system and a reader
    // finds either the old link or the new one.
    const QString fresh =
        path_ + QStringLiteral("/.current-") + QString::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray freshName = QFile::encodeName(fresh);
    if (::symlink(target.constData(), freshName.constData()) != 0)
        throw StateError(std::string("Cannot make the new \"current\" link: ") + std::strerror(errno));
    if (::rename(freshName.constData(), QFile::encodeName(path_ + QStringLiteral("/current")).constData()) != 0) {
        // Kept because unlink may overwrite errno.
        const int error = errno;
        ::unlink(freshName.constData());
        throw StateError(std::string("Cannot replace \"current\": ") + std::strerror(error));
    }
    try {
        syncFolder(path_);
    } catch (const ReleaseRejected &error) {
        // The switch is made; only how soon it reaches the disk is in doubt.
        qWarning().noquote() << "Update:" << QString::fromStdString(error.message());
    }
}

// Must not run while an update is at work in this root: stageRelease's folder is named .staging-*
// until it is renamed, and would be deleted under it.
void InstallRoot::removeLeftovers() const
{
    const QDir releases(releasesPath());
    const QStringList unfinished =
        releases.entryList({QStringLiteral(".download-*"), QStringLiteral(".staging-*")},
                           QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : unfinished) {
        const QFileInfo entry(releases.filePath(name));
        // isDir() follows links, so without the second test the contents of a linked folder would
        // be deleted.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    const QDir root(path_);
    // QDir::System is what lists links whose target is gone.
    const QStringList links =
        root.entryList({QStringLiteral(".current-*")}, QDir::System | QDir::Hidden | QDir::AllEntries);
    for (const QString &name : links)
        QFile::remove(root.filePath(name));
}

} // namespace kuvra::renewer
