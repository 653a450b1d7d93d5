/*
 * Unpacks a tar archive held in memory into a new hidden folder under the releases folder, and
 * gives back its path for the caller to rename. stageRelease() makes the folder, opens the reader
 * and runs an Unpacker, which checks each entry's path, type and mode before writing it. Every
 * refusal is a ReleaseRejected exception, and on its way out the StagingFolder guard deletes the
 * folder. File contents are synced as they are finished and folders at the end, so the caller's
 * rename can publish a tree that is already on disk.
 */
#include "release_staging.h"

#include "update_errors.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kuvra::renewer {
namespace {

// Counted in bytes, not characters, and applied to one part of a path; the whole path has its own
// limit in StagingLimits.
constexpr std::size_t maxNameBytes = 255;

[[noreturn]] void reject(const std::string &why)
{
    throw ReleaseRejected(why);
}

[[noreturn]] void rejectWithErrno(const std::string &what)
{
    reject(what + ": " + std::strerror(errno));
}

void syncFolderAt(const char *path);

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The staging folder goes again unless the unpacking got all the way through.
class StagingFolder {
public:
    explicit StagingFolder(QString path) : path_(std::move(path)) {}
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;
    ~StagingFolder()
    {
        if (!kept_)
            QDir(path_).removeRecursively();
    }
    const QString &path() const { return path_; }
    // Called once the unpacking has succeeded; from then on the caller has to remove the folder.
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

// libarchive may have no text for an error.
std::string errorOf(archive *reader)
{
    const char *text = archive_error_string(reader);
    return text ? text : "unknown error";
}

struct ArchiveFree {
    void operator()(archive *reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// The reader works on bytes in place, so they must outlive it.
ArchiveReader openArchive(QByteArrayView bytes)
{
    ArchiveReader reader(archive_read_new());
    if (!reader)
        reject("Cannot read archives");
    // Compression a built-in decoder serves: a filter that would run an outside program is
    // reported as a warning, and refused here.
    if (archive_read_support_format_tar(reader.get()) != ARCHIVE_OK
        || archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK
        || archive_read_support_filter_xz(reader.get()) != ARCHIVE_OK
        || archive_read_support_filter_zstd(reader.get()) != ARCHIVE_OK)
        reject("This build cannot read compressed tar archives by itself");
    if (archive_read_open_memory(reader.get(), bytes.data(), std::size_t(bytes.size())) != ARCHIVE_OK)
        reject("The release is not a tar archive: " + errorOf(reader.get()));
    return reader;
}

// The path's parts below the staging folder. "." parts and empty parts (doubled or trailing
// slashes) are dropped, so "./bin/" is "bin"; nothing may lead out of the folder.
std::vector<std::string> partsOf(const char *pathname, const StagingLimits &limits)
{
    // Also keeps path.front() below from being called on an empty path.
    if (!pathname || !*pathname)
        reject("An entry has no path");
    const std::string_view path(pathname);
    if (qsizetype(path.size()) > limits.maxPathBytes)
        reject("An entry's path is longer than " + std::to_string(limits.maxPathBytes) + " bytes");
    if (path.front() == '/')
        reject("An entry's path is absolute");
    // The staged release is read, moved and removed through Qt, which takes file names as UTF-8:
    // a name that is not would be another name there, left behind when a refused release goes.
    if (!QByteArrayView(path.data(), qsizetype(path.size())).isValidUtf8())
        reject("An entry's path is not UTF-8");
    std::vector<std::string> parts;
    std::size_t begin = 0;
    // "./bin//kuvra-work" splits into ".", "bin", "" and "kuvra-work" and gives {"bin",
    // "kuvra-work"}. With "<=", a trailing slash yields one last empty part, which is dropped.
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(begin, end - begin);
        // Refused even where it would stay inside, as in "a/../b".
        if (part == "..")
            reject("An entry's path leads out of the release (\"..\")");
        if (part.size() > maxNameBytes)
            reject("An entry's name is longer than " + std::to_string(maxNameBytes) + " bytes");
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        begin = end + 1;
    }
    // Empty for "." or "./", which stand for the staging folder itself.
    return parts;
}

class Unpacker {
public:
    Unpacker(const QString &root, const StagingLimits &limits, const std::atomic<bool> *stop)
        : root_(QFile::encodeName(root).toStdString()), limits_(limits), stop_(stop)
    {
    }

    // Goes through the archive once, in its own order, and throws at the first entry that does not
    // fit. Files written before that are left to the StagingFolder guard.
    void run(archive *reader)
    {
        qint64 entries = 0;
        for (;;) {
            checkStop();
            archive_entry *entry = nullptr;
            const int read = archive_read_next_header(reader, &entry);
            if (read == ARCHIVE_EOF)
                break;
            // Warnings count as damage too, since anything but ARCHIVE_OK ends the unpacking.
            if (read != ARCHIVE_OK)
                reject("The release archive is damaged: " + errorOf(reader));
            // Counts entries of every kind, folders included; exactly maxEntries is still allowed.
            if (++entries > limits_.maxEntries)
                reject("The release has more than " + std::to_string(limits_.maxEntries) + " entries");
            take(reader, entry);
        }
        requireProgram();
        // A file's own fsync does not cover its name in the folder, so each folder made here is
        // synced as well, and the root after them.
        for (const std::string &folder : folders_)
            syncFolderAt(folder.c_str());
        syncFolderAt(root_.c_str());
    }

private:
    void checkStop() const
    {
        if (stop_ && stop_->load())
            reject("The update was stopped");
    }

    void take(archive *reader, archive_entry *entry)
    {
        const std::vector<std::string> parts = partsOf(archive_entry_pathname(entry), limits_);
        // A hard link has no file type of its own, so the type test below cannot be relied on to
        // catch it. Without links in the tree, no later entry can be written through one to a
        // place outside.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            reject("The release holds a link");
        const mode_t type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR)
            reject("The release holds an entry that is neither a file nor a folder");
        const mode_t permissions = archive_entry_perm(entry);
        if (permissions & (S_ISUID | S_ISGID))
            reject("The release holds a set-id entry");

        if (type == AE_IFDIR) {
            // The entry's own permissions are not used: folders are made with 0755, less the
            // umask. For the root entry "./" the count is 0 and nothing is made.
            makeFolders(parts, parts.size());
            return;
        }
        if (parts.empty())
            reject("A file entry names the release folder itself");
        // Archives need not list a folder before the files in it, so the missing ones are made
        // here.
        makeFolders(parts, parts.size() - 1);
        writeFile(reader, entry, pathOf(parts, parts.size()), permissions);
    }

    std::string pathOf(const std::vector<std::string> &parts, std::size_t count) const
    {
        std::string path = root_;
        for (std::size_t index = 0; index < count; ++index)
            path += '/' + parts[index];
        return path;
    }

    // Makes the first count parts one level at a time, so {"a", "b"} with a count of 2 makes
    // root/a and then root/a/b. Only folders made here go into folders_, so each is synced once
    // however many entries share it.
    void makeFolders(const std::vector<std::string> &parts, std::size_t count)
    {
        for (std::size_t depth = 1; depth <= count; ++depth) {
            const std::string path = pathOf(parts, depth);
            if (::mkdir(path.c_str(), 0755) == 0) {
                folders_.push_back(path);
                continue;
            }
            struct stat status {};
            // A folder that is already there is fine. errno is tested first because lstat may
            // overwrite it.
            if (errno != EEXIST || ::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                reject("A folder of the release cannot be made where a file already is");
        }
    }

    void writeFile(archive *reader, archive_entry *entry, const std::string &path, mode_t permissions)
    {
        // Compares with what is left instead of adding, so a huge declared size cannot overflow
        // the sum: with a limit of 100 and 60 unpacked, 41 is refused. This only saves work, as
        // the loop below counts the real bytes.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits_.maxTotalBytes - unpacked_)
            reject(tooLarge());
        // O_EXCL makes a repeated path fail instead of overwriting the earlier file. The mode
        // stays at 0600 until the content is complete.
        const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) {
            if (errno == EEXIST)
                reject("An entry of the release comes twice");
            rejectWithErrno("Cannot write a file of the release");
        }
        char buffer[64 * 1024];
        for (;;) {
            // Checked for every block as well as every entry, so one large file does not delay a
            // stop.
            checkStop();
            const la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
            if (got == 0)
                break;
            if (got < 0)
                reject("The release archive is damaged: " + errorOf(reader));
            // The total runs across all files of the release, and is checked before the block is
            // written.
            unpacked_ += got;
            if (unpacked_ > limits_.maxTotalBytes)
                reject(tooLarge());
            writeAll(file.get(), buffer, std::size_t(got));
        }
        // Execute bits stay, so the program can run; nobody but the owner may change the file.
        if (::fchmod(file.get(), (permissions & 0755) | 0400) != 0 || ::fsync(file.get()) != 0)
            rejectWithErrno("Cannot finish a file of the release");
    }

    static void writeAll(int fd, const char *data, std::size_t size)
    {
        // write may take only part of the data, so the rest is offered again from where it
        // stopped; an interrupted call is simply repeated.
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                rejectWithErrno("Cannot write a file of the release");
            }
            data += written;
            size -= std::size_t(written);
        }
    }

    std::string tooLarge() const
    {
        return "The release unpacks to more than " + std::to_string(limits_.maxTotalBytes) + " bytes";
    }

    void requireProgram() const
    {
        struct stat status {};
        const std::string program = root_ + "/bin/kuvra-work";
        // A link is not accepted as the program, and the execute bit must be the owner's. The path
        // is the one InstallRoot expects below "current".
        if (::lstat(program.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !(status.st_mode & S_IXUSR))
            reject("The release has no executable bin/kuvra-work");
    }

    std::string root_;
    StagingLimits limits_;
    // Not owned, and may be null, which means the unpacking cannot be stopped.
    const std::atomic<bool> *stop_;
    // Stays at or below maxTotalBytes unless a refusal is about to be thrown, so the subtraction
    // in writeFile() does not go negative.
    qint64 unpacked_ = 0;
    // In the order they were made, parents before what is in them.
    std::vector<std::string> folders_;
};

void syncFolderAt(const char *path)
{
    const Descriptor folder(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0)
        rejectWithErrno("Cannot sync a folder");
}

} // namespace

QString stageRelease(QByteArrayView archive, const QString &releasesDir, const StagingLimits &limits,
                     const std::atomic<bool> *stop)
{
    QByteArray pattern = QFile::encodeName(releasesDir + QStringLiteral("/.staging-XXXXXX"));
    // mkdtemp writes the chosen name over the X's in pattern, which is why the path is read back
    // from it below.
    if (!::mkdtemp(pattern.data()))
        rejectWithErrno("Cannot make a staging folder");
    StagingFolder staging(QFile::decodeName(pattern));
    // mkdtemp gives the folder mode 0700, and the rename would carry that over to the release,
    // closing it to other accounts.
    if (::chmod(pattern.constData(), 0755) != 0)
        rejectWithErrno("Cannot open the staging folder");
    const ArchiveReader reader = openArchive(archive);
    Unpacker(staging.path(), limits, stop).run(reader.get());
    // Must stay after run(): a folder kept earlier would remain after a refusal.
    staging.keep();
    return staging.path();
}

// Also used after renames by InstallRoot and prepareRelease(); it throws ReleaseRejected when the
// folder cannot be opened or synced.
void syncFolder(const QString &path)
{
    syncFolderAt(QFile::encodeName(path).constData());
}

} // namespace kuvra::renewer
