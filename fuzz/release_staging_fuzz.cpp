// Release archives as the staging unpacks them (the signature check that comes first in the app
// is left out, so any bytes reach the unpacking): an archive is either refused with
// ReleaseRejected, leaving nothing behind, or staged as regular files and folders only, with
// an executable bin/kuvra-work, no set-id bit, and nothing written outside the staging folder.
#include "renewer_plugin/release_staging.h"
#include "renewer_plugin/update_errors.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>

using namespace kuvra::renewer;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A sandbox of its own per process: <sandbox>/releases is where staging happens, and the
// sandbox must hold nothing else afterwards. A plain buffer, so it outlives every destructor for
// the removal at exit.
char sandboxPath[] = "/tmp/kuvra-staging-fuzz-XXXXXX";

QString sandbox()
{
    static const bool made = [] {
        require(::mkdtemp(sandboxPath) != nullptr);
        QDir(QString::fromLatin1(sandboxPath)).mkdir(QStringLiteral("releases"));
        std::atexit([] { QDir(QString::fromLatin1(sandboxPath)).removeRecursively(); });
        return true;
    }();
    require(made);
    return QString::fromLatin1(sandboxPath);
}

QStringList entriesOf(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void checkStaged(const QString &staged)
{
    struct stat status {};
    require(::lstat(QFile::encodeName(staged + QStringLiteral("/bin/kuvra-work")).constData(), &status) == 0);
    require(S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR));
    QDirIterator it(staged, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray name = QFile::encodeName(it.next());
        require(::lstat(name.constData(), &status) == 0);
        require(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode));
        require(!(status.st_mode & (S_ISUID | S_ISGID | S_IWGRP | S_IWOTH)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString releases = sandbox() + QStringLiteral("/releases");
    StagingLimits limits;
    limits.maxEntries = 64;
    limits.maxTotalBytes = 1 << 20;
    try {
        const QString staged = stageRelease(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)),
                                            releases, limits);
        require(QFileInfo(staged).dir().absolutePath() == QDir(releases).absolutePath());
        checkStaged(staged);
        require(QDir(staged).removeRecursively());
    } catch (const ReleaseRejected &) {
    }
    require(entriesOf(releases).isEmpty());
    require(entriesOf(sandbox()) == QStringList{QStringLiteral("releases")});
    return 0;
}
