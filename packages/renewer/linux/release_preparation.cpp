/*
 * Takes a downloaded archive through length check, signature check, unpacking and the final
 * rename, in that order. The file is mapped once, and the same view feeds the signature check, the
 * hash that names the release and stageRelease(). Since the name is the hash, preparing the same
 * archive again leads to the same folder, which is then reused. Until the rename the work sits in
 * a staging folder, which this code must remove itself once stageRelease() has returned.
 */
#include "release_preparation.h"

#include "release_signature.h"
#include "update_errors.h"

#include <QDir>
#include <QFile>

#include <botan/hash.h>
#include <botan/hex.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kuvra::renewer {
namespace {

[[noreturn]] void rejectWithErrno(const std::string &what)
{
    throw ReleaseRejected(what + ": " + std::strerror(errno));
}

// The archive read once into view. Checking, hashing and unpacking all read these same pages,
// so what was checked is what gets unpacked.
class MappedArchive {
public:
    // O_NOFOLLOW refuses a link in the archive's place.
    MappedArchive(const QString &path, qint64 length)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0)
            rejectWithErrno("Cannot open the downloaded release");
        struct stat status {};
        if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))
            rejectWithErrno("Cannot read the downloaded release");
        // The size must match before the signature is worked out, and a length of zero is refused
        // here because mmap cannot map nothing.
        if (status.st_size != length || length <= 0)
            throw ReleaseRejected("The downloaded release is not " + std::to_string(length) + " bytes long");
        void *mapped = ::mmap(nullptr, std::size_t(length), PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped == MAP_FAILED)
            rejectWithErrno("Cannot read the downloaded release");
        data_ = static_cast<const char *>(mapped);
        size_ = std::size_t(length);
    }
    // A copy would unmap the pages and close the descriptor a second time.
    MappedArchive(const MappedArchive &) = delete;
    MappedArchive &operator=(const MappedArchive &) = delete;
    ~MappedArchive()
    {
        if (data_)
            ::munmap(const_cast<char *>(data_), size_);
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Valid only while this object lives.
    QByteArrayView bytes() const { return QByteArrayView(data_, qsizetype(size_)); }

private:
    int fd_ = -1;
    const char *data_ = nullptr;
    std::size_t size_ = 0;
};

QString sha256Hex(QByteArrayView bytes)
{
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(reinterpret_cast<const uint8_t *>(bytes.data()), std::size_t(bytes.size()));
    // false asks for lower-case digits; a change of case would give the same archive another
    // folder name.
    return QString::fromStdString(Botan::hex_encode(hash->final(), false));
}

bool isFolder(const QString &path)
{
    struct stat status {};
    // lstat, so a link to a folder does not count as one.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

PreparedRelease prepareRelease(const QString &archivePath, qint64 length, const QByteArray &releaseKey,
                               const QString &edSignature, const QString &releasesDir,
                               const StagingLimits &limits, const std::atomic<bool> *stop)
{
    const MappedArchive archive(archivePath, length);
    // Comes before stageRelease(), so the archive parser is not run on bytes that fail the
    // signature.
    if (!verifyReleaseSignature(releaseKey, archive.bytes(), edSignature))
        throw ReleaseRejected("The release's signature does not hold against the release key");
    const QString name = sha256Hex(archive.bytes());
    const QString staging = stageRelease(archive.bytes(), releasesDir, limits, stop);

    // A stop set after the last check inside stageRelease() is caught here. The staging folder was
    // kept on return, so nothing else would remove it.
    if (stop && stop->load()) {
        QDir(staging).removeRecursively();
        throw ReleaseRejected("The update was stopped");
    }
    const QString target = releasesDir + u'/' + name;
    // The staging folder lies in releasesDir too, so this is a move within one folder: the release
    // appears under its final name complete.
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) == 0) {
        // Puts the new name on disk; the files and folders inside were synced during staging.
        syncFolder(releasesDir);
        return {name, true};
    }
    // Removing the staging folder can change errno, which both the test below and the error text
    // depend on.
    const int renameError = errno;
    QDir(staging).removeRecursively();
    // The same bytes were unpacked and kept before: that folder is this release.
    if ((renameError == EEXIST || renameError == ENOTEMPTY) && isFolder(target))
        return {name, false};
    // rejectWithErrno() reads errno for its text.
    errno = renameError;
    rejectWithErrno("Cannot put the release in place");
}

} // namespace kuvra::renewer
