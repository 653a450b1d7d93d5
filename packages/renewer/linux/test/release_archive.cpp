/*
 * Builds gzip-compressed tar archives in memory with libarchive and signs data with a fresh
 * Ed25519 key, for tests that need a release. makeArchive writes the given entries one by one
 * through a callback into a byte array, including links, devices and odd paths. releaseEntries
 * gives the smallest complete release, to which tests add their own entries.
 */
#include "release_archive.h"

#include "sync/bytes.h"

#include <botan/auto_rng.h>
#include <botan/pubkey.h>
#include <botan/system_rng.h>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <sys/sysmacros.h>

namespace kuvra::renewer::test {
namespace {

// libarchive hands over each finished block here and takes the returned count as the bytes
// written, so the full size reports success.
la_ssize_t appendTo(archive *, void *target, const void *data, size_t size)
{
    static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(size));
    return la_ssize_t(size);
}

// Anything but ARCHIVE_OK throws, warnings included, so a test does not go on with an archive that
// differs from what it asked for.
void check(int result, archive *writer)
{
    if (result != ARCHIVE_OK)
        throw std::runtime_error(std::string("Making a test archive failed: ") + archive_error_string(writer));
}

} // namespace

QByteArray makeArchive(const std::vector<ArchiveEntry> &entries)
{
    QByteArray bytes;
    archive *writer = archive_write_new();
    check(archive_write_set_format_pax_restricted(writer), writer);
    // Names as their bytes, as a hostile archive may hold them, not converted from the locale.
    check(archive_write_set_options(writer, "hdrcharset=BINARY"), writer);
    check(archive_write_add_filter_gzip(writer), writer);
    // The format, option and filter have to be set before this call, and bytes must outlive the
    // writer because the callback appends to it.
    check(archive_write_open(writer, &bytes, nullptr, appendTo, nullptr), writer);
    for (const ArchiveEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_perm(entry, mode_t(item.mode));
        archive_entry_set_mtime(entry, 1'767'225'600, 0);
        switch (item.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size is stored in the tar header, which is written before the content, so it has
            // to be known here.
            archive_entry_set_size(entry, item.content.size());
            break;
        case ArchiveEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.constData());
            break;
        case ArchiveEntry::Kind::Hardlink:
            // A hard link is a regular file entry with a link target and no content of its own,
            // hence the size of 0.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.content.constData());
            archive_entry_set_size(entry, 0);
            break;
        case ArchiveEntry::Kind::Device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        check(archive_write_header(writer, entry), writer);
        // Only files have content to write; for links the content field held the target, which is
        // already in the header.
        if (item.kind == ArchiveEntry::Kind::File && !item.content.isEmpty())
            archive_write_data(writer, item.content.constData(), std::size_t(item.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and the rest of the gzip stream through appendTo, so
    // bytes is complete only after this.
    check(archive_write_close(writer), writer);
    archive_write_free(writer);
    return bytes;
}

std::vector<ArchiveEntry> releaseEntries(const QByteArray &programText)
{
    // The last entry has no folder entries for "share" and "share/kuvra-work", so unpacking it
    // also needs missing parent folders to be made.
    return {
        {"bin/", ArchiveEntry::Kind::Folder, {}, 0755},
        {"bin/kuvra-work", ArchiveEntry::Kind::File, programText, 0755},
        {"share/kuvra-work/notes.txt", ArchiveEntry::Kind::File, "release notes\n", 0644},
    };
}

// Each object gets a new random key, so a signature from one does not verify under another.
TestReleaseKey::TestReleaseKey() : key_(Botan::system_rng()) {}

// The bare 32 key bytes, without any wrapping.
QByteArray TestReleaseKey::publicKey() const
{
    const std::vector<uint8_t> &bits = key_.get_public_key();
    return QByteArray(reinterpret_cast<const char *>(bits.data()), qsizetype(bits.size()));
}

QString TestReleaseKey::publicKeyBase64() const
{
    return QString::fromLatin1(bytes::toBase64(publicKey()));
}

QString TestReleaseKey::sign(const QByteArray &data) const
{
    Botan::AutoSeeded_RNG rng;
    // "Pure" signs the data itself and not a hash of it, so the checking side must verify the same
    // form.
    Botan::PK_Signer signer(key_, rng, "Pure");
    const std::vector<uint8_t> signature =
        signer.sign_message(reinterpret_cast<const uint8_t *>(data.constData()), std::size_t(data.size()), rng);
    return QString::fromLatin1(bytes::toBase64(QByteArray(reinterpret_cast<const char *>(signature.data()),
                                                          qsizetype(signature.size()))));
}

} // namespace kuvra::renewer::test
