#include "renewer_plugin/update_errors.h"
#include "renewer_plugin/update_feed.h"

#include <gtest/gtest.h>

namespace kuvra::renewer {
namespace {

struct BestUpdateCase {
    const char *name;
    const char *items; // the feed's "items"
    std::optional<std::size_t> chosen;
};

// Every row asks for version "2.1.0" with signature "sig-A".
const BestUpdateCase bestUpdateCases[] = {
    {"DisplayVersionMatches",
     R"([{"version": "210", "displayVersion": "2.1.0", "enclosure": {"edSignature": "sig-A"}}])", 0},
    {"VersionOnlyMatches",
     R"([{"version": "2.1.0", "displayVersion": "2.1 final", "enclosure": {"edSignature": "sig-A"}}])", 0},
    {"VersionMatchesWithoutDisplayVersion", R"([{"version": "2.1.0", "enclosure": {"edSignature": "sig-A"}}])", 0},
    {"WrongSignature",
     R"([{"version": "2.1.0", "displayVersion": "2.1.0", "enclosure": {"edSignature": "sig-B"}}])", std::nullopt},
    {"SignatureDiffersOnlyInCase", R"([{"version": "2.1.0", "enclosure": {"edSignature": "SIG-A"}}])", std::nullopt},
    {"NeitherVersionMatches", R"([{"version": "2.1", "displayVersion": "2.1.0 ", "enclosure": {"edSignature": "sig-A"}}])",
     std::nullopt},
    {"TwoMatchesTheFirstWins",
     R"([{"version": "1.0.0", "enclosure": {"edSignature": "sig-A"}},
         {"version": "2.1.0", "enclosure": {"edSignature": "sig-A", "url": "first"}},
         {"displayVersion": "2.1.0", "enclosure": {"edSignature": "sig-A", "url": "second"}}])",
     1},
    {"NewerItemIsNotPreferred",
     R"([{"version": "2.1.0", "enclosure": {"edSignature": "sig-A"}},
         {"version": "9.0.0", "displayVersion": "2.1.0", "enclosure": {"edSignature": "sig-A"}}])",
     0},
    {"MissingEnclosure", R"([{"version": "2.1.0", "edSignature": "sig-A"}])", std::nullopt},
    {"EnclosureNotAMap", R"([{"version": "2.1.0", "enclosure": "sig-A"}])", std::nullopt},
    {"EnclosureAList", R"([{"version": "2.1.0", "enclosure": [{"edSignature": "sig-A"}]}])", std::nullopt},
    {"MissingSignature", R"([{"version": "2.1.0", "enclosure": {"url": "https://x/y"}}])", std::nullopt},
    {"SignatureNotText", R"([{"version": "2.1.0", "enclosure": {"edSignature": ["sig-A"]}}])", std::nullopt},
    {"VersionNotText", R"([{"version": 2.1, "enclosure": {"edSignature": "sig-A"}}])", std::nullopt},
    {"DisplayVersionNotTextFallsBackToVersion",
     R"([{"version": "2.1.0", "displayVersion": 210, "enclosure": {"edSignature": "sig-A"}}])", 0},
    {"OddItemsAreSkipped",
     R"([null, "2.1.0", 7, {"version": "2.1.0", "enclosure": null},
         {"version": "2.1.0", "enclosure": {"edSignature": "sig-A"}}])",
     4},
    {"EmptyFeed", "[]", std::nullopt},
};

class BestValidUpdate : public ::testing::TestWithParam<BestUpdateCase> {};

TEST_P(BestValidUpdate, PicksTheFirstItemMatchingVersionAndSignature)
{
    const BestUpdateCase &row = GetParam();
    const UpdateFeed feed = readUpdateFeed(QByteArray(R"({"items": )") + row.items + "}");
    EXPECT_EQ(bestValidUpdate(feed, ExpectedRelease{"2.1.0", "sig-A"}), row.chosen);
}

INSTANTIATE_TEST_SUITE_P(Feeds, BestValidUpdate, ::testing::ValuesIn(bestUpdateCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(BestValidUpdate, NothingIsChosenBeforeAnythingWasAsked)
{
    const UpdateFeed feed = readUpdateFeed(QByteArray(R"({"items": [{"version": "", "enclosure": {"edSignature": ""}}]})"));
    EXPECT_EQ(bestValidUpdate(feed, std::nullopt), std::nullopt);
    EXPECT_EQ(bestValidUpdate(feed, ExpectedRelease{"", ""}), 0u);
}

TEST(UpdateFeed, RefusesWhatIsNotAFeed)
{
    EXPECT_THROW(readUpdateFeed(QByteArray("not json")), FormatError);
    EXPECT_THROW(readUpdateFeed(QByteArray("[]")), TypeError);
    EXPECT_THROW(readUpdateFeed(QByteArray(R"({"item": []})")), TypeError);
    EXPECT_THROW(readUpdateFeed(QByteArray(R"({"items": {}})")), TypeError);
    const QByteArray padded = QByteArray(R"({"items": [])") + QByteArray(maxFeedBytes, ' ') + "}";
    EXPECT_THROW(readUpdateFeed(padded), FormatError);
}

TEST(ReleaseEnclosure, ReadsAnHttpsAddressAndAnIntegerLength)
{
    const json::Json item = json::parse(std::string_view(
        R"({"enclosure": {"url": "https://releases.example/kuvra-2.1.0.tar.gz", "length": 1234, "edSignature": "c2ln"}})"));
    const ReleaseEnclosure release = readEnclosure(item);
    EXPECT_EQ(release.url, QUrl("https://releases.example/kuvra-2.1.0.tar.gz"));
    EXPECT_EQ(release.length, 1234);
    EXPECT_EQ(release.edSignature, QStringLiteral("c2ln"));
}

TEST(ReleaseEnclosure, RefusesOtherSchemesLengthsAndKinds)
{
    const auto read = [](const char *enclosure) {
        readEnclosure(json::parse(std::string_view(std::string(R"({"enclosure": )") + enclosure + "}")));
    };
    EXPECT_THROW(read(R"({"url": "http://releases.example/r.tar.gz", "length": 5, "edSignature": "s"})"), ReleaseRejected);
    EXPECT_THROW(read(R"({"url": "/r.tar.gz", "length": 5, "edSignature": "s"})"), ReleaseRejected);
    EXPECT_THROW(read(R"({"url": "https://user:secret@releases.example/r", "length": 5, "edSignature": "s"})"),
                 ReleaseRejected);
    EXPECT_THROW(read(R"({"url": "https://releases.example/r", "length": 0, "edSignature": "s"})"), ReleaseRejected);
    EXPECT_THROW(read(R"({"url": "https://releases.example/r", "length": 1073741825, "edSignature": "s"})"),
                 ReleaseRejected);
    EXPECT_THROW(read(R"({"url": "https://releases.example/r", "length": 5.0, "edSignature": "s"})"), TypeError);
    EXPECT_THROW(read(R"({"url": "https://releases.example/r", "length": "5", "edSignature": "s"})"), TypeError);
    EXPECT_THROW(read(R"({"length": 5, "edSignature": "s"})"), TypeError);
}

} // namespace
} // namespace kuvra::renewer
