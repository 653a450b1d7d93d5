#include "release_archive.h"

#include "renewer_plugin/relauncher.h"
#include "renewer_plugin/renewer_plugin.h"

#include "method_channel/channel_errors.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/json_read.h"
#include "update_server/test_update_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

namespace kuvra::renewer {
namespace {

using kuvra::testing::runTask;
using kuvra::testing::spinUntil;
using kuvra::testing::TestUpdateServer;
using test::ArchiveEntry;
using Map = ChannelValue::Map;

class RecordingRelauncher final : public Relauncher {
public:
    bool relaunch(const QString &program) override
    {
        programs.push_back(program);
        return starts;
    }
    void quit() override { ++quits; }

    bool starts = true;
    QStringList programs;
    int quits = 0;
};

// Every answer one call got, whether it came on the main thread, and whether the handler had
// returned by then.
struct Probe {
    struct Seen {
        std::vector<MethodAnswer> answers;
        bool allOnMainThread = true;
        bool allAfterHandler = true;
        bool handlerReturned = false;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();

    MethodResult result() const
    {
        return MethodResult([seen = seen](MethodAnswer answer) {
            seen->answers.push_back(std::move(answer));
            seen->allOnMainThread = seen->allOnMainThread && QThread::currentThread() == qApp->thread();
            seen->allAfterHandler = seen->allAfterHandler && seen->handlerReturned;
        });
    }
};

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void writeProgram(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

class RenewerPluginTest : public ::testing::Test {
protected:
    RenewerPluginTest()
    {
        root = temp.path() + QStringLiteral("/kuvra");
        writeProgram(root + QStringLiteral("/releases/first/bin/kuvra-work"), "#!/bin/sh\necho first\n");
        pointCurrentAt("releases/first");
        serveFeed();
    }

    void pointCurrentAt(const QByteArray &target)
    {
        const QByteArray link = QFile::encodeName(root + QStringLiteral("/current"));
        ::unlink(link.constData());
        ASSERT_EQ(::symlink(target.constData(), link.constData()), 0);
    }

    QByteArray currentTarget() const { return QFile::encodeName(QFile::symLinkTarget(root + "/current")).mid(root.size() + 1); }

    UpdaterEnvironment environment() const
    {
        return {UpdateSettings{server.url(QStringLiteral("/feed.json")).toString(), key.publicKeyBase64(),
                               TestUpdateServer::clientConfiguration()},
                root + QStringLiteral("/current/bin/kuvra-work"), relauncher};
    }

    RenewerPlugin &startPlugin(UpdaterEnvironment env)
    {
        plugin = std::make_unique<RenewerPlugin>(messenger, std::move(env));
        return *plugin;
    }
    RenewerPlugin &startPlugin() { return startPlugin(environment()); }

    // Lists the archive at /releases/<version>.tar.gz in the feed, signed with the release key.
    json::Json &publish(const QString &version, const QByteArray &archive)
    {
        const QString path = QStringLiteral("/releases/") + version + QStringLiteral(".tar.gz");
        server.serve(path, archive);
        items.push_back({{"version", version.toStdString()},
                         {"displayVersion", version.toStdString()},
                         {"enclosure",
                          {{"url", server.url(path).toString().toStdString()},
                           {"length", archive.size()},
                           {"edSignature", key.sign(archive).toStdString()}}}});
        serveFeed();
        return items.back();
    }

    void serveFeed()
    {
        server.serve(QStringLiteral("/feed.json"), QByteArray::fromStdString(json::Json{{"items", items}}.dump()));
    }

    static QString signatureOf(const json::Json &item)
    {
        return QString::fromStdString(item["enclosure"]["edSignature"].get<std::string>());
    }

    // What the app does: asks, and reads the answer as the name of an outcome.
    QString install(const ChannelValue &arguments)
    {
        const ChannelValue answer = runTask(client.invoke(QStringLiteral("install"), arguments));
        return answer.asText() ? *answer.asText() : QStringLiteral("<not text: %1>").arg(answer.describe());
    }
    QString install(const QString &version, const QString &edSignature)
    {
        return install(Map{{"version", version}, {"edSignature", edSignature}});
    }

    Probe send(const QString &method, const ChannelValue &arguments)
    {
        Probe probe;
        messenger.send(QStringLiteral("kuvra/renewer"), MethodCall{method, arguments}, probe.result());
        probe.seen->handlerReturned = true;
        return probe;
    }

    // Every name under the root, with its kind: what must not change when an update fails.
    QStringList snapshot() const
    {
        QStringList entries;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            const QString name = entry.filePath().mid(root.size());
            if (entry.isSymLink())
                entries << name + QStringLiteral(" -> ") + QFile::symLinkTarget(entry.filePath());
            else if (entry.isDir())
                entries << name + u'/';
            else
                entries << name + u' ' + QString::number(entry.size());
        }
        entries.sort();
        return entries;
    }

    QTemporaryDir temp;
    QString root;
    TestUpdateServer server;
    test::TestReleaseKey key;
    std::shared_ptr<RecordingRelauncher> relauncher = std::make_shared<RecordingRelauncher>();
    json::Json items = json::Json::array();
    Messenger messenger;
    MethodChannel client{messenger, QStringLiteral("kuvra/renewer")};
    std::unique_ptr<RenewerPlugin> plugin;
};

TEST_F(RenewerPluginTest, InstallsASignedReleaseAndRelaunchesFromCurrent)
{
    startPlugin();
    publish("2.0.0", test::makeArchive(test::releaseEntries("#!/bin/sh\necho other\n")));
    const QByteArray archive = test::makeArchive(test::releaseEntries("#!/bin/sh\necho second\n"));
    const json::Json item = publish("2.1.0", archive);

    EXPECT_EQ(install("2.1.0", signatureOf(item)), QStringLiteral("started"));

    const QString release = QStringLiteral("releases/") + sha256Hex(archive);
    EXPECT_EQ(currentTarget(), release.toLatin1());
    QFile program(root + u'/' + release + QStringLiteral("/bin/kuvra-work"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), QByteArray("#!/bin/sh\necho second\n"));
    EXPECT_EQ(relauncher->programs, QStringList{root + QStringLiteral("/current/bin/kuvra-work")});
    EXPECT_EQ(relauncher->quits, 1);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/releases/first/bin/kuvra-work")));
    EXPECT_EQ(QDir(root + QStringLiteral("/releases")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({sha256Hex(archive), QStringLiteral("first")}));

    // Two plain GETs; nothing about this machine goes with them.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].target, QByteArray("/feed.json"));
    EXPECT_EQ(server.requests()[1].target, QByteArray("/releases/2.1.0.tar.gz"));
    for (const auto &request : server.requests()) {
        EXPECT_EQ(request.method, QByteArray("GET"));
        for (const auto &[name, value] : request.headers)
            EXPECT_TRUE(QList<QByteArray>({"host", "user-agent", "accept-encoding", "accept-language", "connection",
                                           "cache-control", "pragma"})
                            .contains(name.toLower()))
                << name.toStdString() << ": " << value.toStdString();
        EXPECT_EQ(request.header("User-Agent"), QByteArray("Kuvra Work updater"));
        EXPECT_EQ(request.header("Accept-Language"), QByteArray("*"));
    }
}

enum class Fault {
    None,
    SignedOverOtherBytes,
    SignedByAnotherKey,
    LengthTooLong,
    LengthTooShort,
    PlainHttpAddress,
    ArchiveNotOnServer,
    UnknownVersion,
    OtherSignatureText,
};

struct FailureCase {
    const char *name;
    Fault fault = Fault::None;
    std::vector<ArchiveEntry> entries = test::releaseEntries();
};

std::vector<ArchiveEntry> withEntry(ArchiveEntry entry)
{
    std::vector<ArchiveEntry> entries = test::releaseEntries();
    entries.push_back(std::move(entry));
    return entries;
}

const FailureCase failureCases[] = {
    {"SignatureOverOtherBytes", Fault::SignedOverOtherBytes},
    {"SignedByAnotherKey", Fault::SignedByAnotherKey},
    {"LengthLongerThanTheArchive", Fault::LengthTooLong},
    {"LengthShorterThanTheArchive", Fault::LengthTooShort},
    {"PlainHttpAddress", Fault::PlainHttpAddress},
    {"ArchiveNotOnTheServer", Fault::ArchiveNotOnServer},
    {"UnknownVersion", Fault::UnknownVersion},
    {"OtherSignatureText", Fault::OtherSignatureText},
    {"ArchiveWithParentPath", Fault::None, withEntry({"../x", ArchiveEntry::Kind::File, "x"})},
    {"ArchiveWithAbsolutePath", Fault::None, withEntry({"/tmp/kuvra-update-test-x", ArchiveEntry::Kind::File, "x"})},
    {"ArchiveWithLink", Fault::None, withEntry({"bin/tool", ArchiveEntry::Kind::Symlink, "/bin/sh"})},
    {"ArchiveWithoutProgram", Fault::None, {{"share/notes.txt", ArchiveEntry::Kind::File, "x"}}},
};

class InstallFailure : public RenewerPluginTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InstallFailure, AnswersFailedAndLeavesTheInstallRootAsItWas)
{
    const FailureCase &row = GetParam();
    startPlugin();
    const QByteArray archive = test::makeArchive(row.entries);
    json::Json &item = publish("2.1.0", archive);
    json::Json &enclosure = item["enclosure"];
    QString version = QStringLiteral("2.1.0");
    switch (row.fault) {
    case Fault::None:
        break;
    case Fault::SignedOverOtherBytes:
        enclosure["edSignature"] = key.sign(archive + '\0').toStdString();
        break;
    case Fault::SignedByAnotherKey:
        enclosure["edSignature"] = test::TestReleaseKey().sign(archive).toStdString();
        break;
    case Fault::LengthTooLong:
        enclosure["length"] = archive.size() + 1;
        break;
    case Fault::LengthTooShort:
        enclosure["length"] = archive.size() - 1;
        break;
    case Fault::PlainHttpAddress:
        enclosure["url"] = "http://127.0.0.1:" + std::to_string(server.url("/").port()) + "/releases/2.1.0.tar.gz";
        break;
    case Fault::ArchiveNotOnServer:
        enclosure["url"] = server.url(QStringLiteral("/releases/missing.tar.gz")).toString().toStdString();
        break;
    case Fault::UnknownVersion:
        version = QStringLiteral("2.2.0");
        break;
    case Fault::OtherSignatureText:
        break;
    }
    serveFeed();
    const QString asked = row.fault == Fault::OtherSignatureText ? key.sign("other") : signatureOf(item);
    const QStringList before = snapshot();

    EXPECT_EQ(install(version, asked), QStringLiteral("failed"));

    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(relauncher->programs.isEmpty());
    EXPECT_EQ(relauncher->quits, 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/kuvra-update-test-x")));
}

INSTANTIATE_TEST_SUITE_P(Releases, InstallFailure, ::testing::ValuesIn(failureCases),
                         [](const auto &row) { return std::string(row.param.name); });

struct ContractCase {
    const char *name;
    ChannelValue arguments;
};

const ContractCase contractCases[] = {
    {"VersionAsNumber", Map{{"version", 2}, {"edSignature", "c2ln"}}},
    {"VersionAsDouble", Map{{"version", 2.1}, {"edSignature", "c2ln"}}},
    {"VersionAsBytes", Map{{"version", QByteArray("2.1.0")}, {"edSignature", "c2ln"}}},
    {"SignatureAsList", Map{{"version", "2.1.0"}, {"edSignature", ChannelValue::List{"c2ln"}}}},
    {"SignatureNull", Map{{"version", "2.1.0"}, {"edSignature", nullptr}}},
    {"MissingVersion", Map{{"edSignature", "c2ln"}}},
    {"MissingSignature", Map{{"version", "2.1.0"}}},
    {"KeysMiscased", Map{{"Version", "2.1.0"}, {"EdSignature", "c2ln"}}},
    {"ListInsteadOfMap", ChannelValue::List{"2.1.0", "c2ln"}},
    {"TextInsteadOfMap", "2.1.0"},
    {"NoArguments", nullptr},
};

class InstallArguments : public RenewerPluginTest, public ::testing::WithParamInterface<ContractCase> {};

TEST_P(InstallArguments, OtherThanTwoTextsAreFailedAtOnceWithoutTheNetwork)
{
    startPlugin();
    const Probe probe = send(QStringLiteral("install"), GetParam().arguments);
    ASSERT_TRUE(spinUntil([&] { return !probe.seen->answers.empty(); }));

    ASSERT_EQ(probe.seen->answers.size(), 1u);
    EXPECT_EQ(probe.seen->answers[0].kind, MethodAnswer::Kind::Success);
    EXPECT_EQ(probe.seen->answers[0].value, ChannelValue("failed"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, InstallArguments, ::testing::ValuesIn(contractCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(RenewerPluginTest, BadArgumentsLeaveTheExpectedReleaseAlone)
{
    RenewerPlugin &renewer = startPlugin();
    EXPECT_EQ(install("2.1.0", "c2ln"), QStringLiteral("failed")); // not in the feed
    EXPECT_EQ(install(Map{{"version", "9.9.9"}, {"edSignature", 1}}), QStringLiteral("failed"));

    const UpdateFeed feed = readUpdateFeed(QByteArray(
        R"({"items": [{"version": "9.9.9", "enclosure": {"edSignature": "c2ln"}},
                      {"version": "2.1.0", "enclosure": {"edSignature": "c2ln"}}]})"));
    EXPECT_EQ(renewer.bestValidUpdate(feed), 1u);
}

TEST_F(RenewerPluginTest, MethodsOtherThanInstallAreNotImplemented)
{
    startPlugin();
    for (const char *method : {"Install", "INSTALL", "install ", "check", ""}) {
        EXPECT_THROW(runTask(client.invoke(QString::fromLatin1(method), Map{{"version", "2.1.0"}, {"edSignature", "c2ln"}})),
                     NotImplemented)
            << method;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RenewerPluginTest, ASecondInstallFailsThePendingOneAndRemovesItsDownload)
{
    startPlugin();
    const QByteArray stalled = test::makeArchive(test::releaseEntries("#!/bin/sh\necho stalled\n"));
    const json::Json first = publish("2.0.0", stalled);
    server.stallAfter(QStringLiteral("/releases/2.0.0.tar.gz"), stalled.size() / 2);
    const QByteArray archive = test::makeArchive(test::releaseEntries("#!/bin/sh\necho second\n"));
    const json::Json second = publish("2.1.0", archive);

    const Probe pending = send(QStringLiteral("install"), Map{{"version", "2.0.0"}, {"edSignature", signatureOf(first)}});
    const QDir releases(root + QStringLiteral("/releases"));
    const auto downloads = [&] { return releases.entryList({QStringLiteral(".download-*")}, QDir::Files | QDir::Hidden); };
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 2 && !downloads().isEmpty(); }));
    EXPECT_TRUE(pending.seen->answers.empty());

    EXPECT_EQ(install("2.1.0", signatureOf(second)), QStringLiteral("started"));

    ASSERT_EQ(pending.seen->answers.size(), 1u);
    EXPECT_EQ(pending.seen->answers[0].value, ChannelValue("failed"));
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_EQ(currentTarget(), QStringLiteral("releases/%1").arg(sha256Hex(archive)).toLatin1());
    EXPECT_EQ(relauncher->quits, 1);
    EXPECT_TRUE(spinUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(RenewerPluginTest, EachCallIsAnsweredOnceOnTheMainThreadAfterItsHandler)
{
    startPlugin();
    const QByteArray archive = test::makeArchive(test::releaseEntries());
    const json::Json item = publish("2.1.0", archive);
    server.stallAfter(QStringLiteral("/releases/2.1.0.tar.gz"), 10);
    const Map good{{"version", "2.1.0"}, {"edSignature", signatureOf(item)}};

    std::vector<Probe> probes;
    probes.push_back(send(QStringLiteral("install"), Map{{"version", 2}}));
    probes.push_back(send(QStringLiteral("Install"), good));
    probes.push_back(send(QStringLiteral("install"), good));                                     // replaced below
    probes.push_back(send(QStringLiteral("install"), Map{{"version", "2.2.0"}, {"edSignature", "c2ln"}})); // not found
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(probes.begin(), probes.end(), [](const Probe &probe) { return !probe.seen->answers.empty(); });
    }));
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    plugin.reset(); // nothing pending is left to answer, and nothing answers twice

    for (const Probe &probe : probes) {
        EXPECT_EQ(probe.seen->answers.size(), 1u);
        EXPECT_TRUE(probe.seen->allOnMainThread);
        EXPECT_TRUE(probe.seen->allAfterHandler);
    }
    EXPECT_EQ(probes[1].seen->answers[0].kind, MethodAnswer::Kind::NotImplemented);
    for (const std::size_t index : {0u, 2u, 3u})
        EXPECT_EQ(probes[index].seen->answers[0].value, ChannelValue("failed")) << index;
}

TEST_F(RenewerPluginTest, APendingCallIsAnsweredFailedWhenThePluginGoes)
{
    startPlugin();
    const QByteArray archive = test::makeArchive(test::releaseEntries());
    const json::Json item = publish("2.1.0", archive);
    server.stallAfter(QStringLiteral("/releases/2.1.0.tar.gz"), 10);
    const Probe pending = send(QStringLiteral("install"), Map{{"version", "2.1.0"}, {"edSignature", signatureOf(item)}});
    ASSERT_TRUE(spinUntil([&] { return !snapshot().filter(QStringLiteral("/.download-")).isEmpty(); }));

    plugin.reset();

    ASSERT_TRUE(spinUntil([&] { return !pending.seen->answers.empty(); }));
    EXPECT_EQ(pending.seen->answers[0].value, ChannelValue("failed"));
    EXPECT_TRUE(snapshot().filter(QStringLiteral("/.download-")).isEmpty());
}

struct SettingsCase {
    const char *name;
    QString feed;
    QString key;
};

class UnusableSettings : public RenewerPluginTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(UnusableSettings, TheUpdaterNeverStarts)
{
    UpdaterEnvironment env = environment();
    if (!GetParam().feed.isNull())
        env.settings.feedAddress = GetParam().feed == QStringLiteral("http")
                                       ? server.url(QStringLiteral("/feed.json")).toString().replace(QStringLiteral("https:"), QStringLiteral("http:"))
                                       : GetParam().feed;
    if (!GetParam().key.isNull())
        env.settings.releaseKey = GetParam().key;
    startPlugin(std::move(env));
    const QStringList before = snapshot();

    EXPECT_EQ(install("2.1.0", "c2ln"), QStringLiteral("failed"));
    EXPECT_EQ(install("2.1.0", "c2ln"), QStringLiteral("failed"));

    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(snapshot(), before);
}

const SettingsCase settingsCases[] = {
    {"NoKey", {}, QStringLiteral("")},
    {"KeyOf31Bytes", {}, QString::fromLatin1(QByteArray(31, 'k').toBase64())},
    {"KeyNotBase64", {}, QStringLiteral("not base64 at all, not at all!!!!!!!!!!!!!!")},
    {"NoFeed", QStringLiteral(""), {}},
    {"PlainHttpFeed", QStringLiteral("http"), {}},
};

INSTANTIATE_TEST_SUITE_P(Builds, UnusableSettings, ::testing::ValuesIn(settingsCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(RenewerPluginTest, ACopyOutsideAnInstallRootIsNeverUpdated)
{
    const json::Json item = publish("2.1.0", test::makeArchive(test::releaseEntries()));
    // As a build tree or a package manager lays the program out.
    UpdaterEnvironment env = environment();
    env.programPath = temp.path() + QStringLiteral("/build/linux/runner/kuvra-work");
    writeProgram(env.programPath, "#!/bin/sh\n");
    startPlugin(env);

    EXPECT_EQ(install("2.1.0", signatureOf(item)), QStringLiteral("failed"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RenewerPluginTest, AnUpdaterThatCouldNotStartIsStartedAfreshByTheNextInstall)
{
    const QByteArray archive = test::makeArchive(test::releaseEntries());
    const json::Json item = publish("2.1.0", archive);
    writeProgram(root + QStringLiteral("/releases/other/bin/kuvra-work"), "#!/bin/sh\n");
    pointCurrentAt("releases/other"); // not the release that runs
    UpdaterEnvironment env = environment();
    env.programPath = root + QStringLiteral("/releases/first/bin/kuvra-work");
    startPlugin(env);

    EXPECT_EQ(install("2.1.0", signatureOf(item)), QStringLiteral("failed"));
    EXPECT_TRUE(server.requests().empty());

    pointCurrentAt("releases/first");
    EXPECT_EQ(install("2.1.0", signatureOf(item)), QStringLiteral("started"));
    EXPECT_EQ(currentTarget(), QStringLiteral("releases/%1").arg(sha256Hex(archive)).toLatin1());
}

TEST_F(RenewerPluginTest, WhenTheRelaunchFailsAfterStartedCurrentKeepsTheRunningRelease)
{
    startPlugin();
    relauncher->starts = false;
    const QByteArray archive = test::makeArchive(test::releaseEntries());
    const json::Json item = publish("2.1.0", archive);
    const QStringList before = snapshot();

    EXPECT_EQ(install("2.1.0", signatureOf(item)), QStringLiteral("started"));

    EXPECT_EQ(relauncher->programs.size(), 1);
    EXPECT_EQ(relauncher->quits, 0);
    EXPECT_EQ(currentTarget(), QByteArray("releases/first"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RenewerPluginTest, AnArchiveUnpackedBeforeIsUsedFromItsReleaseFolder)
{
    startPlugin();
    const QByteArray archive = test::makeArchive(test::releaseEntries());
    const json::Json item = publish("2.1.0", archive);
    const QString kept = root + QStringLiteral("/releases/") + sha256Hex(archive);
    writeProgram(kept + QStringLiteral("/bin/kuvra-work"), "kept");

    EXPECT_EQ(install("2.1.0", signatureOf(item)), QStringLiteral("started"));

    EXPECT_EQ(currentTarget(), QStringLiteral("releases/%1").arg(sha256Hex(archive)).toLatin1());
    QFile program(root + QStringLiteral("/current/bin/kuvra-work"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), QByteArray("kept"));
    EXPECT_TRUE(QDir(root + QStringLiteral("/releases"))
                    .entryList({QStringLiteral(".staging-*"), QStringLiteral(".download-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

} // namespace
} // namespace kuvra::renewer
