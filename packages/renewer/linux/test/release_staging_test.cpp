/*
 * Unpacks archives built in memory into a temporary releases folder and looks at what is left on
 * disk. One test follows a good release through to its file modes. The others feed in forbidden
 * entries, passed limits, damaged bytes or a set stop flag, and expect ReleaseRejected together
 * with an empty releases folder. The second half matters as much as the first, since a refused
 * archive must leave no partly written staging folder.
 */
#include "release_archive.h"

#include "renewer_plugin/release_staging.h"
#include "renewer_plugin/update_errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kuvra::renewer {
namespace {

using test::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

// lstat does not follow links, so a link would show its own mode. The mask keeps the set-id and
// sticky bits too, so a stray one would fail a comparison with 0755.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

class ReleaseStaging : public ::testing::Test {
protected:
    QStringList leftovers() const
    {
        // Hidden is needed because staging folders start with a dot, and System so that broken
        // links and special files are listed as well.
        return QDir(releases.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Each test gets its own empty folder, removed when the fixture is destroyed.
    QTemporaryDir releases;
};

TEST_F(ReleaseStaging, UnpacksFilesAndFoldersKeepingExecuteBitsOnly)
{
    std::vector<ArchiveEntry> entries = test::releaseEntries("#!/bin/sh\necho new\n");
    // The added entries spell paths in unusual ways: a leading "./", a double slash and "./" for
    // the release folder itself. All of them are harmless and must be accepted.
    entries.push_back({"./lib/", Kind::Folder, {}, 0700});
    entries.push_back({"./lib//libkuvra.so", Kind::File, "library", 0777});
    entries.push_back({"share/kuvra-work/read-only.txt", Kind::File, "text", 0444});
    entries.push_back({"./", Kind::Folder, {}, 0755});

    const QString staged = stageRelease(test::makeArchive(entries), releases.path());

    EXPECT_TRUE(staged.startsWith(releases.path() + QStringLiteral("/.staging-"))) << staged.toStdString();
    QFile program(staged + QStringLiteral("/bin/kuvra-work"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), QByteArray("#!/bin/sh\necho new\n"));
    EXPECT_EQ(modeOf(program.fileName()), 0755u);
    // Archived as 0777: dropping write for group and others (0022) gives 0755. The 0444 file below
    // has no such bits to lose and stays as it was.
    EXPECT_EQ(modeOf(staged + QStringLiteral("/lib/libkuvra.so")), 0755u);
    EXPECT_EQ(modeOf(staged + QStringLiteral("/share/kuvra-work/notes.txt")), 0644u);
    EXPECT_EQ(modeOf(staged + QStringLiteral("/share/kuvra-work/read-only.txt")), 0444u);
    // Archived as 0700, but folders get 0755 whatever the archive says.
    EXPECT_EQ(modeOf(staged + QStringLiteral("/lib")), 0755u);
    EXPECT_EQ(modeOf(staged), 0755u);
    // Only the staging folder itself may be there, with no helper file beside it.
    EXPECT_EQ(leftovers().size(), 1);
}

struct RefusedCase {
    const char *name;
    std::vector<ArchiveEntry> extra; // added after a complete release
    bool withoutRelease = false;     // the extra entries alone
    StagingLimits limits = {};
};

std::vector<RefusedCase> refusedCases()
{
    StagingLimits fewEntries;
    // The release alone has three entries, so the extra one in "TooManyEntries" is the fourth.
    fewEntries.maxEntries = 3;
    StagingLimits fewBytes;
    fewBytes.maxTotalBytes = 20;
    StagingLimits shortPaths;
    shortPaths.maxPathBytes = 16;
    // The rows marked true stand without the usual release, because its good bin/kuvra-work would
    // hide the missing program or clash with the row's own entry of that name. The rows with
    // limits spell out false only to reach the last field.
    return {
        {"ParentFolder", {{"../x", Kind::File, "x"}}},
        {"ParentFolderInside", {{"bin/../../x", Kind::File, "x"}}},
        {"AbsolutePath", {{"/tmp/kuvra-staging-test", Kind::File, "x"}}},
        {"Symlink", {{"bin/link", Kind::Symlink, "/etc/passwd"}}},
        {"SymlinkInRelease", {{"lib", Kind::Symlink, "bin"}}},
        {"Hardlink", {{"bin/again", Kind::Hardlink, "bin/kuvra-work"}}},
        {"Device", {{"dev/null", Kind::Device}}},
        {"SetUid", {{"bin/helper", Kind::File, "x", 04755}}},
        {"SetGidFolder", {{"var/", Kind::Folder, {}, 02755}}},
        {"EntryTwice", {{"bin/kuvra-work", Kind::File, "again", 0755}}},
        {"FileWhereAFolderIs", {{"share", Kind::File, "x"}}},
        {"FileNamingTheReleaseItself", {{"./", Kind::File, "x"}}},
        {"NoProgram", {{"share/notes.txt", Kind::File, "x"}}, true},
        {"ProgramNotExecutable", {{"bin/kuvra-work", Kind::File, "x", 0644}}, true},
        {"ProgramIsAFolder", {{"bin/kuvra-work/", Kind::Folder, {}, 0755}}, true},
        {"TooManyEntries", {{"a", Kind::File, "x"}}, false, fewEntries},
        {"TooManyBytes", {{"big", Kind::File, QByteArray(21, 'x')}}, false, fewBytes},
        {"PathTooLong", {{"share/a-rather-long-name", Kind::File, "x"}}, false, shortPaths},
        // The absolute path refuses the release anyway: the name before it must not stay behind.
        {"NameNotUtf8", {{"share/\xff\xfe-notes.txt", Kind::File, "x"}, {"/tmp/x", Kind::File, "x"}}},
    };
}

// Joins the temporary folder with a parameter, so each row runs in a folder of its own.
class StagingRefusal : public ReleaseStaging, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(StagingRefusal, RefusesTheWholeArchiveAndLeavesNothing)
{
    const RefusedCase &row = GetParam();
    std::vector<ArchiveEntry> entries = row.withoutRelease ? std::vector<ArchiveEntry>{} : test::releaseEntries();
    // The extra entries come last, so the release's own files may already be on disk when the
    // refusal comes, and the cleaning up is tested too.
    entries.insert(entries.end(), row.extra.begin(), row.extra.end());

    EXPECT_THROW(stageRelease(test::makeArchive(entries), releases.path(), row.limits), ReleaseRejected);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    // The "AbsolutePath" row names this file. It lies outside the releases folder, where
    // leftovers() would not see it.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/kuvra-staging-test")));
}

INSTANTIATE_TEST_SUITE_P(Archives, StagingRefusal, ::testing::ValuesIn(refusedCases()),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ReleaseStaging, RefusesBytesThatAreNoWholeArchive)
{
    // Bytes that do not compress, so that half the archive ends inside the program.
    QByteArray program(64 * 1024, Qt::Uninitialized);
    // A fixed formula in place of random bytes, so each run tests the same archive. Index 1, for
    // example, gives 7919 >> 3 = 989, whose low byte is 221.
    for (qsizetype index = 0; index < program.size(); ++index)
        program[index] = char((index * 7919 + (index >> 5) * 104729) >> 3);
    const QByteArray archive = test::makeArchive(test::releaseEntries(program));
    // Three ways to fail: bytes in no archive format, a real archive cut off halfway, and no bytes
    // at all.
    for (const QByteArray &bytes : {QByteArray("not an archive at all"), archive.left(archive.size() / 2), QByteArray()}) {
        EXPECT_THROW(stageRelease(bytes, releases.path()), ReleaseRejected);
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// libarchive reports this damage without an error text.
TEST_F(ReleaseStaging, RefusesDamageThatComesWithoutAnErrorText)
{
    const QByteArray archive = QByteArray::fromBase64(
        "H4sIAAABAAACA+3UsQ7CIBAGYOY+BcZZgcLR56HmEkxNSYBaH19k0g5Otg69bznCwvDzX38dBVuZLDqAOovlrGcFqgWtjan3FkAxDmwD"
        "U8oulifZPvUl/2G6R3eaQxz+lH/bfeavpJWWcUn5r+54EK8vkGCDFx94xBu6hA0j+5C8i/i2AcQYMaZzfuTf9t8a82X/20X/tSqD+r+B"
        "GjfVnRBCducJSug7yQAOAA==");
    // archive_error_string gives null when there is no text, so the refusal has to be built
    // without relying on one and still arrive as ReleaseRejected.
    EXPECT_THROW(stageRelease(archive, releases.path()), ReleaseRejected);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ReleaseStaging, AStoppedUnpackingLeavesNothing)
{
    // The flag is set before the call and the archive is a complete release, so the flag is the
    // only reason for the refusal.
    const std::atomic<bool> stop = true;
    EXPECT_THROW(stageRelease(test::makeArchive(test::releaseEntries()), releases.path(), {}, &stop), ReleaseRejected);
    EXPECT_TRUE(leftovers().isEmpty());
}

} // namespace
} // namespace kuvra::renewer
