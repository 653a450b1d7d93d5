/*
 * Checks how the app keeps a copy of the Head's latest backup: when keepLatestBackup fetches, what
 * it refuses, and how AppBackupCopies stores, reads, clears and saves the copy. A PeopleRig plays
 * the Head, with its answers scripted by ServedBackup or by HeadBackups, while the store works in
 * a temporary folder. The fetch tests compare the result or failure text, the calls the Head
 * received and the folder's files byte for byte, so a refused backup must leave the disk as it
 * was. Time comes from the rig's clock, which sets a copy's age without waiting.
 */
#include "person/backup_copies.h"

#include "people_rig.h"

#include "head/head_backups.h"

#include "support/run_task.h"
#include "sync/bytes.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace kuvra {
namespace {

using people_test::Json;
using people_test::PeopleRig;
using testing::CallAnswer;
using testing::ReceivedCall;
using testing::runTask;

constexpr std::int64_t hourMs = 3'600'000;

QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A fixed pattern starting 7, 138, 18 that repeats only every 251 bytes. Chunks of 1000 therefore
// start at different points of it, and one that is lost or misplaced changes the digest. A shorter
// result is a prefix of a longer one.
QByteArray backupBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

// Every file of the folder with its bytes.
std::map<QString, QByteArray> filesIn(const QString &folder)
{
    std::map<QString, QByteArray> files;
    // Hidden files are listed too, so a leftover under a dot name would show up in the
    // comparisons.
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(entry.absoluteFilePath());
        file.open(QIODevice::ReadOnly);
        files[entry.fileName()] = file.readAll();
    }
    return files;
}

// The assertion returns from this helper only; the calling test goes on with a failure recorded.
// An existing file is replaced, since WriteOnly truncates.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A Head serving one backup in chunks of chunkSize, through "backup.latest" and "backup.read".
struct ServedBackup {
    Json latest;
    QByteArray bytes;
    int chunkSize = 1000;
    // Answers "backup.read" with an empty chunk from this offset on.
    std::optional<int> emptyFrom;

    // The answer to "backup.latest" as written, when it holds what canonical JSON cannot.
    std::optional<std::string> rawLatest;

    // The read handler captures this, so the ServedBackup must outlive the calls made through the
    // rig.
    void serve(PeopleRig &rig) const
    {
        rig.answer("backup.latest", latest);
        if (rawLatest) {
            CallAnswer raw;
            raw.rawResult = rawLatest;
            rig.answers["backup.latest"] = [raw](const ReceivedCall &) { return raw; };
        }
        rig.answer("backup.kept", Json::object());
        rig.answers["backup.read"] = [this](const ReceivedCall &call) {
            const std::int64_t offset = call.arguments.at("offset").get<std::int64_t>();
            // mid() gives what is left near the end and nothing beyond it: 2500 bytes are served
            // as 1000, 1000 and 500.
            QByteArray chunk = bytes.mid(offset, chunkSize);
            if (emptyFrom && offset >= *emptyFrom)
                chunk.clear();
            return CallAnswer::withResult(Json{{"data", bytes::toStdString(bytes::toBase64(chunk))}});
        };
    }
};

// Describes bytes truthfully, so that a case can spoil a single field of it. The fixed "at" is the
// time that later has to appear as the copy's made time.
Json latestOf(const QString &name, const QByteArray &bytes)
{
    return Json{{"name", name.toStdString()},
                {"sha256", digestOf(bytes).toStdString()},
                {"size", bytes.size()},
                {"at", "2026-01-01T03:00:00Z"}};
}

// One row of the table below: the age of the copy already kept, the network, what the Head serves,
// and what must come of it.
struct BackupCase {
    const char *name;
    std::int64_t keptHoursAgo;
    bool unmetered;
    // Takes the old copy's bytes so that a case can serve the very same backup again.
    std::function<ServedBackup(const QByteArray &oldBytes)> head;
    // true or false, or the start of the failure's text.
    std::variant<bool, std::string> outcome;
    // The two counts show how far an attempt got: 0 and 0 means the Head was not asked at all, 1
    // and 0 that its description was enough to decide.
    std::size_t latestCalls;
    std::size_t readCalls;
};

// Each row runs with a rig, folder and store of its own. A row either brings the new backup in
// whole or leaves the folder untouched, whether the attempt returned false or threw.
TEST(KeepLatestBackup, FetchesWhenDueAndLeavesTheOldCopyOnEveryFailure)
{
    const QByteArray fresh = backupBytes(3000);
    const auto served = [fresh](QString name) {
        return [fresh, name](const QByteArray &) { return ServedBackup{latestOf(name, fresh), fresh}; };
    };
    const std::string damaged = "FormatError: The backup arrived damaged";
    // The ages 23 and 25 hours lie on either side of the day after which a copy is due. Bad names
    // and wrongly typed descriptions end with no read. The early empty chunk takes two reads, 1000
    // bytes and then nothing, while the wrong digest shows only after all three.
    const std::vector<BackupCase> cases = {
        {"a copy made 23 hours ago", 23, true, served("new.kbk"), false, 0, 0},
        {"a metered network", 25, false, served("new.kbk"), false, 0, 0},
        {"25 hours with the same digest", 25, true,
         [](const QByteArray &old) { return ServedBackup{latestOf("old.kbk", old), old}; }, false, 1, 0},
        {"a new backup", 25, true, served("new.kbk"), true, 1, 3},
        {"an early empty chunk", 25, true,
         [fresh](const QByteArray &) { return ServedBackup{latestOf("new.kbk", fresh), fresh, 1000, 1000}; },
         damaged, 1, 2},
        {"a wrong digest", 25, true,
         [fresh](const QByteArray &) {
             // Everything else stays true, so only the digest comparison can fail, and that needs
             // the whole 3000 bytes first.
             Json latest = latestOf("new.kbk", fresh);
             latest["sha256"] = digestOf("other").toStdString();
             return ServedBackup{latest, fresh};
         },
         damaged, 1, 3},
        {"an empty name", 25, true, served(""), damaged, 1, 0},
        {"the name ..", 25, true, served(".."), damaged, 1, 0},
        {"the name a/b", 25, true, served("a/b"), damaged, 1, 0},
        {"the index's own name", 25, true, served("kept.json"), damaged, 1, 0},
        {"a size of 1.0", 25, true,
         [fresh](const QByteArray &) {
             Json latest = latestOf("new.kbk", fresh);
             std::string text = latest.dump();
             // The 11 characters replaced are "size":3000 with its quotes. The edit is made in the
             // text and sent raw, so the number arrives with its fraction and has to be refused as
             // a wrong type.
             text.replace(text.find("\"size\":3000"), 11, "\"size\":3000.0");
             return ServedBackup{Json(), fresh, 1000, std::nullopt, text};
         },
         "TypeError: ", 1, 0},
        {"an answer that is not an object", 25, true,
         [](const QByteArray &) { return ServedBackup{Json::array({"new.kbk"}), {}}; }, "TypeError: ", 1, 0},
    };
    for (const BackupCase &c : cases) {
        SCOPED_TRACE(c.name);
        PeopleRig rig;
        QTemporaryDir data;
        auto store = std::make_shared<AppBackupCopies>(data.path());
        const QByteArray oldBytes = backupBytes(500);
        // Dated back from the rig's clock, the same clock that is passed to keepLatestBackup, so
        // the age is exactly keptHoursAgo.
        const KeptBackup old{"old.kbk", QDateTime::fromMSecsSinceEpoch(rig.clock.nowMs() - c.keptHoursAgo * hourMs, Qt::UTC),
                             500, digestOf(oldBytes)};
        runTask(store->keep(old, oldBytes));
        // Stands for the remains of a broken fetch. It is part of the snapshot below, so a failed
        // or skipped attempt must leave it and only a successful one removes it.
        writeFile(QDir(store->folder()).filePath("stray.kbk.part"), "half");
        const auto before = filesIn(store->folder());
        const ServedBackup backup = c.head(oldBytes);
        backup.serve(rig);
        const bool unmetered = c.unmetered;

        // Holds the returned bool or, after a throw, the text of the exception, so both kinds of
        // ending can be compared with the row.
        std::variant<bool, std::string> outcome;
        try {
            outcome = runTask(keepLatestBackup(rig.link, store, [unmetered]() -> QCoro::Task<bool> { co_return unmetered; },
                                               rig.clock));
        } catch (const std::exception &error) {
            outcome = std::string(error.what());
        }

        if (const auto *expected = std::get_if<std::string>(&c.outcome)) {
            ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
            // rfind with position 0 can match only at the very start, which makes this a
            // starts-with test.
            EXPECT_EQ(std::get<std::string>(outcome).rfind(*expected, 0), 0u) << std::get<std::string>(outcome);
        } else {
            ASSERT_EQ(outcome, c.outcome);
        }
        EXPECT_EQ(rig.argumentsOf("backup.latest").size(), c.latestCalls);
        EXPECT_EQ(rig.argumentsOf("backup.read").size(), c.readCalls);
        // Covers false as well as a failure: the files are as before and the Head was never told
        // that a copy is kept.
        if (outcome != std::variant<bool, std::string>(true)) {
            EXPECT_EQ(filesIn(store->folder()), before);
            EXPECT_TRUE(rig.argumentsOf("backup.kept").empty());
            continue;
        }
        // Exactly the new copy and its index; the old copy and the stray part are gone.
        const std::map<QString, QByteArray> after = filesIn(store->folder());
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after.at("new.kbk"), fresh);
        // The made time is the Head's "at", not the moment of the fetch by the rig's clock.
        const KeptBackup expected{"new.kbk", QDateTime(QDate(2026, 1, 1), QTime(3, 0), Qt::UTC), 3000, digestOf(fresh)};
        EXPECT_EQ(runTask(store->kept()), expected);
        // The index writes the time with milliseconds, so 03:00:00Z from the Head becomes
        // 03:00:00.000Z here.
        EXPECT_EQ(Json::parse(after.at("kept.json").toStdString()),
                  (Json{{"name", "new.kbk"}, {"made", "2026-01-01T03:00:00.000Z"}, {"size", 3000},
                        {"sha256", digestOf(fresh).toStdString()}}));
        // The reads go in order, each starting where the last chunk ended, and stop at the
        // announced 3000 bytes without a further empty read.
        EXPECT_EQ(rig.argumentsOf("backup.read"),
                  (std::vector<Json>{{{"name", "new.kbk"}, {"offset", 0}}, {{"name", "new.kbk"}, {"offset", 1000}},
                                     {{"name", "new.kbk"}, {"offset", 2000}}}));
        EXPECT_EQ(rig.argumentsOf("backup.kept"),
                  (std::vector<Json>{{{"name", "new.kbk"}, {"sha256", digestOf(fresh).toStdString()}}}));
    }
}

// Two attempts over one link and store must share a single fetch, and both must report its
// outcome.
TEST(KeepLatestBackup, AnAttemptStartedWhileAnotherRunsWaitsForItsResult)
{
    PeopleRig rig;
    QTemporaryDir data;
    auto store = std::make_shared<AppBackupCopies>(data.path());
    const QByteArray bytes = backupBytes(2500);
    const ServedBackup backup{latestOf("b.kbk", bytes), bytes};
    backup.serve(rig);
    const auto unmetered = []() -> QCoro::Task<bool> { co_return true; };
    // Declared before the tasks, which write to them by reference.
    bool firstDone = false, secondDone = false, first = false, second = false;
    auto attempt = [&](bool &result, bool &done) -> QCoro::Task<void> {
        auto running = keepLatestBackup(rig.link, store, unmetered, rig.clock);
        result = co_await running;
        done = true;
    };
    // A QCoro task runs at once up to its first suspension, so the second attempt begins while the
    // first still waits for the Head.
    auto one = attempt(first, firstDone);
    auto two = attempt(second, secondDone);
    ASSERT_TRUE(testing::spinUntil([&] { return firstDone && secondDone; }));
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    // One description and three reads, for 1000, 1000 and 500 bytes, served both attempts.
    EXPECT_EQ(rig.argumentsOf("backup.latest").size(), 1u);
    EXPECT_EQ(rig.argumentsOf("backup.read").size(), 3u);

    // Finished attempts leave nothing behind: the next one runs on its own and finds the copy fresh.
    EXPECT_FALSE(runTask(keepLatestBackup(rig.link, store, unmetered, rig.clock)));
    EXPECT_EQ(rig.argumentsOf("backup.latest").size(), 1u);
}

// The rig's Head answering the backup calls from backups.
void serveFrom(PeopleRig &rig, testing::HeadBackups &backups)
{
    // The handlers refer to backups, which must outlive the calls. The answer is dereferenced as
    // it comes, so the list may hold only names that HeadBackups answers.
    for (const char *name : {"backup.latest", "backup.read", "backup.kept"})
        rig.answers[name] = [&backups](const ReceivedCall &call) { return *backups.answer(call); };
}

// One way to spoil a HeadBackups that otherwise serves its 3000 bytes faithfully, with the failure
// expected and the reads allowed before it.
struct HostileCase {
    const char *name;
    std::function<void(testing::HeadBackups &)> spoil;
    std::string failure; // the start of the failure's text
    std::size_t readCalls;
};

// Each case is tried three times against one store: at once, when it must fail, 23 hours later,
// when the Head must not be asked, and 25 hours after the first, when it is asked and fails again.
TEST(KeepLatestBackup, AHostileHeadIsRefusedEarlyLeavesNoPartAndIsAskedAgainOnlyADayLater)
{
    const std::string damaged = "FormatError: The backup arrived damaged";
    // An announced size above the limit is refused with no read. The other three cases fail at the
    // third: chunks of 1024 reach 3072, past the announced 3000; the cut backup gives nothing at
    // offset 2000; and the wrong digest can be judged only once all the bytes are in.
    const std::vector<HostileCase> cases = {
        {"a size of 1 TiB with reads that never run out",
         [](testing::HeadBackups &h) {
             // 2 to the power of 40 is the 1099511627776 in the expected text.
             h.announcedSize = std::int64_t(1) << 40;
             h.endlessChunks = 64;
         },
         "FormatError: The backup is too large to keep a copy of: 1099511627776 bytes, at most 17179869184", 0},
        {"one byte above the largest kept",
         [](testing::HeadBackups &h) {
             // The smallest size refused; the limit itself, 17179869184, is still allowed.
             h.announcedSize = maxBackupBytes + 1;
             h.endlessChunks = 64;
         },
         "FormatError: The backup is too large to keep a copy of: 17179869185 bytes", 0},
        {"reads past the announced size", [](testing::HeadBackups &h) { h.endlessChunks = 64; h.chunkSize = 1024; },
         damaged, 3},
        {"cut short after two chunks", [](testing::HeadBackups &h) { h.emptyFrom = 2000; }, damaged, 3},
        {"a digest of other bytes", [](testing::HeadBackups &h) { h.announcedSha256 = std::string(64, 'a'); },
         damaged, 3},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        PeopleRig rig;
        testing::HeadBackups backups;
        backups.bytes = backupBytes(3000);
        c.spoil(backups);
        serveFrom(rig, backups);
        QTemporaryDir data;
        auto store = std::make_shared<AppBackupCopies>(data.path());
        const QByteArray oldBytes = backupBytes(500);
        // At 25 hours old the kept copy is due, so the first attempt does reach the Head.
        runTask(store->keep({"old.kbk", QDateTime::fromMSecsSinceEpoch(rig.clock.nowMs() - 25 * hourMs, Qt::UTC), 500,
                             digestOf(oldBytes)},
                            oldBytes));
        const auto before = filesIn(store->folder());
        const auto unmetered = []() -> QCoro::Task<bool> { co_return true; };

        try {
            runTask(keepLatestBackup(rig.link, store, unmetered, rig.clock));
            // Reached when no exception came, whichever bool was returned.
            ADD_FAILURE() << "the copy was kept";
        } catch (const std::exception &error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.failure, 0), 0u) << error.what();
        }
        EXPECT_EQ(backups.count("backup.read"), c.readCalls);
        // The old copy as it was; nothing of the new one.
        EXPECT_EQ(filesIn(store->folder()), before);

        // Not asked again within the day, even over a new link.
        rig.clock.advance(std::chrono::hours(23));
        // The old copy is now 25 + 23 = 48 hours old and would be due by its age, so it is the
        // failed attempt that holds the next one back.
        EXPECT_FALSE(runTask(keepLatestBackup(rig.link, store, unmetered, rig.clock)));
        EXPECT_EQ(backups.count("backup.latest"), 1u);

        // 23 + 2 = 25 hours since the failed attempt, so the Head is asked a second time.
        rig.clock.advance(std::chrono::hours(2));
        EXPECT_ANY_THROW(runTask(keepLatestBackup(rig.link, store, unmetered, rig.clock)));
        EXPECT_EQ(backups.count("backup.latest"), 2u);
        EXPECT_EQ(filesIn(store->folder()), before);
    }
}

// Nothing is kept at the start, which counts as due, so the fetch begins without an old copy.
TEST(KeepLatestBackup, ChunksAreWrittenToThePartFileAsTheyArrive)
{
    PeopleRig rig;
    testing::HeadBackups backups;
    backups.bytes = backupBytes(3000);
    QTemporaryDir data;
    auto store = std::make_shared<AppBackupCopies>(data.path());
    const QString part = QDir(store->folder()).filePath("head.kbk.part");
    std::vector<qint64> onDisk;
    // Runs as each read reaches the Head, so it sees what the earlier chunks left on disk; -1
    // would mean there is no part file yet.
    backups.onRead = [&](std::int64_t) { onDisk.push_back(QFileInfo::exists(part) ? QFileInfo(part).size() : -1); };
    serveFrom(rig, backups);

    EXPECT_TRUE(runTask(keepLatestBackup(rig.link, store, []() -> QCoro::Task<bool> { co_return true; }, rig.clock)));
    // The part file exists, empty, before the first read, and each chunk is on disk before the
    // next is asked for.
    EXPECT_EQ(onDisk, (std::vector<qint64>{0, 1000, 2000}));
    EXPECT_EQ(filesIn(store->folder()).at("head.kbk"), backups.bytes);
    EXPECT_FALSE(QFileInfo::exists(part));
}

// An index that is missing, unreadable or names no usable file means that nothing is kept. One
// that parses but holds a value of the wrong type is an error instead.
TEST(AppBackupCopies, KeptNeedsAReadableIndexAndTheCopyItNames)
{
    QTemporaryDir data;
    AppBackupCopies store(data.path());
    EXPECT_EQ(runTask(store.kept()), std::nullopt);
    EXPECT_TRUE(QFileInfo(store.folder()).isDir());

    const QString index = QDir(store.folder()).filePath("kept.json");
    // A well-formed index whose file does not exist.
    writeFile(index, R"({"name": "gone.kbk", "made": "2026-01-01T03:00:00.000Z", "size": 1, "sha256": "ab"})");
    EXPECT_EQ(runTask(store.kept()), std::nullopt);

    writeFile(index, "{not json");
    EXPECT_EQ(runTask(store.kept()), std::nullopt);

    // The name leads out of the folder. The file outside is written as well, so that its absence
    // is not what makes the answer empty.
    writeFile(index, R"({"name": "../outside", "made": "2026-01-01T03:00:00.000Z", "size": 1, "sha256": "ab"})");
    writeFile(QDir(data.path()).filePath("outside"), "x");
    EXPECT_EQ(runTask(store.kept()), std::nullopt);

    // Here the JSON is well formed and the named file exists; only the size, a string instead of a
    // number, is wrong, and that throws.
    writeFile(index, R"({"name": "b.kbk", "made": "2026-01-01T03:00:00.000Z", "size": "1", "sha256": "ab"})");
    writeFile(QDir(store.folder()).filePath("b.kbk"), "x");
    EXPECT_THROW(runTask(store.kept()), TypeError);
}

// The first clear runs on a store that has kept nothing and must not leave a folder behind; the
// second must remove one with a copy and its index in it.
TEST(AppBackupCopies, ClearDeletesTheFolderAndNeverMakesOne)
{
    QTemporaryDir data;
    AppBackupCopies store(data.path());
    runTask(store.clear());
    EXPECT_FALSE(QFileInfo::exists(store.folder()));

    runTask(store.keep({"b.kbk", QDateTime::currentDateTimeUtc(), 1, digestOf("x")}, "x"));
    ASSERT_TRUE(QFileInfo::exists(QDir(store.folder()).filePath("b.kbk")));
    runTask(store.clear());
    EXPECT_FALSE(QFileInfo::exists(store.folder()));
}

TEST(AppBackupCopies, SavingACopyWritesTheKeptFileWhereThePersonChose)
{
    QTemporaryDir data;
    // The target lies beside the store's folder, not in it, and is optional so that the same
    // picker can later act as cancelled.
    std::optional<QString> target = QDir(data.path()).filePath("saved.kbk");
    QString suggested;
    // Takes the place of the file dialog: it records the suggested name and returns whatever
    // target holds at the time of the call.
    AppBackupCopies store(data.path(), [&](QWidget *, QString name) -> QCoro::Task<std::optional<QString>> {
        suggested = name;
        co_return std::optional<QString>(target);
    });
    runTask(store.share(nullptr)); // nothing kept: nothing asked
    EXPECT_EQ(suggested, "");

    runTask(store.keep({"b.kbk", QDateTime::currentDateTimeUtc(), 3, digestOf("abc")}, "abc"));
    // The older file is longer than the copy, 19 bytes against 3, so any of it left behind would
    // show in the comparison.
    writeFile(*target, "an older file there");
    runTask(store.share(nullptr));
    EXPECT_EQ(suggested, "b.kbk");
    EXPECT_EQ(filesIn(data.path()).at("saved.kbk"), "abc");

    // An empty target makes the picker answer none, and the file saved before must stay as it is.
    target.reset(); // cancelled
    runTask(store.share(nullptr));
    EXPECT_EQ(filesIn(data.path()).at("saved.kbk"), "abc");
}

// A medium that is not known counts as metered, so a fetch is not allowed on a guess.
TEST(OnUnmeteredNetwork, OnlyWiFiAndEthernetCount)
{
    using Medium = QNetworkInformation::TransportMedium;
    EXPECT_TRUE(isUnmetered(Medium::Ethernet));
    EXPECT_TRUE(isUnmetered(Medium::WiFi));
    EXPECT_FALSE(isUnmetered(Medium::Cellular));
    EXPECT_FALSE(isUnmetered(Medium::Bluetooth));
    EXPECT_FALSE(isUnmetered(Medium::Unknown));
}

} // namespace
} // namespace kuvra
