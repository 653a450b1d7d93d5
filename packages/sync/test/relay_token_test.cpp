/*
 * Tests a relay token's two written forms, the request header and JSON, and the wallet that keeps
 * tokens in order. The wallet gives tokens out from the front; spend takes one, hands it to a
 * dial, and puts it back in front when the dial fails with a RelayUnavailable that says the relay
 * was not reached. Changes go to a callback, which WalletProbe records. Ids with control
 * characters are refused or dropped when a token is read, put into a header or taken from the
 * wallet.
 */
#include "sync/errors.h"
#include "sync/relay_token.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;

RelayToken token(const char *kid) { return {kid, QByteArray("m-") + kid, QByteArray("s-") + kid}; }

TEST(RelayToken, HeaderKeepsBase64UrlPadding)
{
    // Shows the URL alphabet: fb ff would be +/8= in standard base64 and is -_8= here.
    EXPECT_EQ(RelayToken({"k1", QByteArray::fromHex("0102"), QByteArray::fromHex("fbff")}).header(),
              "KuvraRelayToken k1.AQI=.-_8=");
    // An empty last part still keeps the dot before it.
    EXPECT_EQ(RelayToken({"k1", QByteArray::fromHex("ff"), QByteArray()}).header(),
              "KuvraRelayToken k1._w==.");
}

TEST(RelayToken, JsonRoundTripIgnoresOtherKeys)
{
    const RelayToken original{"k1", QByteArray::fromHex("0102"), QByteArray::fromHex("ff")};
    EXPECT_EQ(original.toJson(), nlohmann::json({{"kid", "k1"}, {"m", "AQI="}, {"s", "_w=="}}));
    nlohmann::json json = original.toJson();
    json["extra"] = 5;
    EXPECT_EQ(RelayToken::fromJson(json), original);
}

TEST(RelayToken, MalformedJsonIsAFormatError)
{
    const nlohmann::json good = {{"kid", "k1"}, {"m", "AQI="}, {"s", "_w=="}};
    std::vector<nlohmann::json> cases = {nlohmann::json::array(), "text", nullptr};
    // Each key is tried once missing and once as a number, on a fresh copy of the good object.
    for (const char *key : {"kid", "m", "s"}) {
        nlohmann::json missing = good;
        missing.erase(key);
        cases.push_back(missing);
        nlohmann::json number = good;
        number[key] = 1;
        cases.push_back(number);
    }
    // In turn: padding left out, text after the padding, a character of the standard alphabet, and
    // too much padding.
    for (const char *badBase64 : {"AQI", "AQI=x", "A+I=", "AQ==="}) {
        nlohmann::json bad = good;
        bad["m"] = badBase64;
        cases.push_back(bad);
    }
    for (const auto &json : cases)
        EXPECT_THROW(RelayToken::fromJson(json), FormatError) << json.dump();
}

TEST(TokenWallet, EncodeAndDecode)
{
    EXPECT_EQ(TokenWallet::encode({}), nlohmann::json::array());
    // Null decodes to an empty wallet, while an object, or a list holding a number, is refused as
    // a whole.
    EXPECT_TRUE(TokenWallet::decode(nullptr).isEmpty());
    const QList<RelayToken> tokens = {token("a"), token("b")};
    EXPECT_EQ(TokenWallet::decode(TokenWallet::encode(tokens)), tokens);
    EXPECT_THROW(TokenWallet::decode(nlohmann::json::object()), FormatError);
    EXPECT_THROW(TokenWallet::decode(nlohmann::json::array({1})), FormatError);
}

// The wallet's callback captures this, so a probe must not be copied or moved. seen comes before
// wallet so that it exists for as long as the callback can run.
struct WalletProbe {
    QList<QList<RelayToken>> seen;
    TokenWallet wallet;

    explicit WalletProbe(QList<RelayToken> tokens)
        : wallet(std::move(tokens), [this](QList<RelayToken> list) { seen.append(list); })
    {
    }
};

TEST(TokenWallet, AddTakeAndCallbackCopies)
{
    WalletProbe probe({token("a")});
    EXPECT_TRUE(TokenWallet().take().isEmpty());

    probe.wallet.add({token("b"), token("c")});
    EXPECT_EQ(probe.wallet.take(), QList<RelayToken>{token("a")});
    // One call for add and one for take, each with the list as it stood after the change.
    ASSERT_EQ(probe.seen.size(), 2);
    EXPECT_EQ(probe.seen[0], (QList<RelayToken>{token("a"), token("b"), token("c")}));
    EXPECT_EQ(probe.seen[1], (QList<RelayToken>{token("b"), token("c")}));

    // What a listener or a caller holds does not move with the wallet.
    QList<RelayToken> held = probe.wallet.tokens();
    held.clear();
    EXPECT_EQ(probe.wallet.tokens().size(), 2);
    probe.wallet.take();
    probe.wallet.take();
    // The next take finds nothing, and a call that changes nothing must not reach the callback.
    const int calls = probe.seen.size();
    EXPECT_TRUE(probe.wallet.take().isEmpty());
    EXPECT_EQ(probe.seen.size(), calls);
}

TEST(TokenWallet, SpendOnEmptyWalletDialsWithoutToken)
{
    WalletProbe probe({});
    bool ran = false;
    const int answer = runTask(probe.wallet.spend([&](std::optional<RelayToken> t) -> QCoro::Task<int> {
        ran = true;
        EXPECT_FALSE(t.has_value());
        co_return 42;
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(probe.seen.isEmpty());
}

// The token is taken before the dial runs, which is the first callback; putting it back is the
// second. A relay that was reached may have seen the token, so it stays spent even when the relay
// was busy.
TEST(TokenWallet, SpendReturnsTheTokenOnlyWhenTheRelayWasNotReached)
{
    struct Case {
        const char *name;
        std::function<void()> fail;
        QList<RelayToken> after;
        int callbacks;
    };
    const QList<RelayToken> both = {token("a"), token("b")};
    const QList<RelayToken> second = {token("b")};
    const std::vector<Case> cases = {
        {"succeeds", [] {}, second, 1},
        {"never reached", [] { throw RelayUnavailable("refused", false); }, both, 2},
        {"reached", [] { throw RelayUnavailable("status 404", true); }, second, 1},
        {"busy", [] { throw RelayUnavailable("status 429", true, true); }, second, 1},
        {"other failure", [] { throw StateError("boom"); }, second, 1},
    };
    for (const Case &c : cases) {
        WalletProbe probe(both);
        std::optional<RelayToken> offered;
        try {
            runTask(probe.wallet.spend([&](std::optional<RelayToken> t) -> QCoro::Task<void> {
                offered = t;
                c.fail();
                co_return;
            }));
        } catch (const KuvraError &error) {
            EXPECT_NE(std::string(c.name), "succeeds") << error.what();
        }
        EXPECT_EQ(offered, token("a")) << c.name;
        EXPECT_EQ(probe.wallet.tokens(), c.after) << c.name;
        EXPECT_EQ(probe.seen.size(), c.callbacks) << c.name;
    }
}

TEST(TokenWallet, ReturnedTokenGoesBeforeTokensAddedMeanwhile)
{
    TokenWallet wallet({token("a")});
    EXPECT_THROW(runTask(wallet.spend([&](std::optional<RelayToken>) -> QCoro::Task<void> {
                     // The wallet is empty while its token is out, so this add leaves it holding
                     // b; the failed dial then puts a in front, giving a, b.
                     wallet.add({token("b")});
                     throw RelayUnavailable("timed out");
                     // Never runs, but without a co_return the lambda would not be a coroutine and
                     // would throw straight from the call.
                     co_return;
                 })),
                 RelayUnavailable);
    EXPECT_EQ(wallet.tokens(), (QList<RelayToken>{token("a"), token("b")}));
}

// Ids no request header can carry: line breaks would end the header early, other controls are
// refused by the upgrade request before any relay is dialled.
const std::vector<QString> poisonedIds = {"k\n1", "k1\r\nX-Other: 1", QString::fromUtf8("k\0" "1", 3), "k\t1", "k\x7f", "k\u0085"};

TEST(RelayToken, AnIdWithAControlCharacterIsRefusedWhenRead)
{
    for (const QString &kid : poisonedIds) {
        const RelayToken poisoned{kid, "m", "s"};
        EXPECT_FALSE(poisoned.formsHeader());
        EXPECT_THROW(poisoned.header(), FormatError);
        try {
            // toJson still writes such an id, so reading is the step that has to refuse it.
            RelayToken::fromJson(poisoned.toJson());
            ADD_FAILURE() << kid.toStdString() << " was read";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), "Relay token \"kid\" holds a control character");
        }
        // In a stored or received list it is left out, and the rest is kept.
        EXPECT_EQ(TokenWallet::decode(TokenWallet::encode({token("a"), poisoned, token("b")})),
                  (QList<RelayToken>{token("a"), token("b")}));
    }
    // A space and a letter outside ASCII are no control characters and stay allowed.
    EXPECT_TRUE(RelayToken({"k-1 é", "m", "s"}).formsHeader());
}

TEST(TokenWallet, APoisonedTokenInTheWalletIsDroppedAndTheNextOneOffered)
{
    const RelayToken poisoned{poisonedIds[0], "m", "s"};
    WalletProbe probe({poisoned, token("a"), poisoned, token("b")});
    std::optional<RelayToken> offered;
    // From poisoned, a, poisoned, b, spend drops the leading poisoned token and offers a. The
    // second one stays in place until a later take meets it at the front.
    EXPECT_THROW(runTask(probe.wallet.spend([&](std::optional<RelayToken> t) -> QCoro::Task<void> {
                     offered = t;
                     throw RelayUnavailable("refused", false);
                     co_return;
                 })),
                 RelayUnavailable);
    // Only the usable token goes back to the front; the poisoned one is never seen again.
    EXPECT_EQ(offered, token("a"));
    EXPECT_EQ(probe.wallet.tokens(), (QList<RelayToken>{token("a"), poisoned, token("b")}));
    probe.wallet.take();
    EXPECT_EQ(probe.wallet.take(), QList<RelayToken>{token("b")});
    EXPECT_TRUE(probe.wallet.tokens().isEmpty());

    WalletProbe onlyPoisoned({poisoned});
    EXPECT_TRUE(onlyPoisoned.wallet.take().isEmpty());
    EXPECT_TRUE(onlyPoisoned.wallet.tokens().isEmpty());
    // Dropping a token changes the wallet, so there is one callback with an empty list, unlike a
    // take from an empty wallet.
    EXPECT_EQ(onlyPoisoned.seen, (QList<QList<RelayToken>>{{}}));
}

TEST(RelayUnavailable, TextForm)
{
    const RelayUnavailable failure("Relay busy", true, true);
    // what() puts the class name in front of the message.
    EXPECT_STREQ(failure.what(), "RelayUnavailable: Relay busy");
    EXPECT_TRUE(failure.reachedRelay());
    EXPECT_TRUE(failure.busy());
    EXPECT_FALSE(RelayUnavailable("x").reachedRelay());
}

} // namespace
} // namespace kuvra
