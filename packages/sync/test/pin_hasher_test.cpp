/*
 * Tests the hashing of a PIN into an Argon2id PHC string and the check of a PIN against a stored
 * string. One test pins the output exactly by scripting the salt; the others go through verify,
 * which takes memory, passes, salt and hash from the stored string and answers false for one it
 * will not accept. Both calls return tasks, so runTask carries each to its result.
 */
#include "sync/pin_hasher.h"

#include "support/run_task.h"
#include "support/scripted_random.h"

#include <gtest/gtest.h>

#include <botan/argon2.h>

namespace kuvra {
namespace {

using testing::runTask;

const PinHasher &hasher = PinHasher::standard;

// A hash of "1234" with the salt 00..0f, worked out with an independent Argon2id implementation.
const QString known = "$argon2id$v=19$m=12288,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$nNu3W5Bjl+yaHuSNI6B0Rnjp0aKOXgTP3jh1OyVTpjw";

TEST(PinHasher, HashesInPhcFormWithTheSaltDrawnFromTheSource)
{
    // The 16 scripted bytes become the salt, whose unpadded base64 is the AAECAwQFBgcICQoLDA0ODw
    // in the expected string.
    testing::ScriptedRandom random(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(runTask(hasher.hash("1234", random)), known);
}

TEST(PinHasher, RoundTripWithFreshSalts)
{
    const QString first = runTask(hasher.hash("4321"));
    const QString second = runTask(hasher.hash("4321"));
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith("$argon2id$v=19$m=12288,t=3,p=1$"));
    // Base64 without padding turns the 16-byte salt into 22 characters and the 32-byte hash into
    // 43; the 1 is the dollar sign between them.
    EXPECT_EQ(first.size(), QString("$argon2id$v=19$m=12288,t=3,p=1$").size() + 22 + 1 + 43);
    EXPECT_TRUE(runTask(hasher.verify("4321", first)));
    EXPECT_TRUE(runTask(hasher.verify("4321", second)));
    EXPECT_FALSE(runTask(hasher.verify("4322", first)));
    EXPECT_FALSE(runTask(hasher.verify("", first)));
}

TEST(PinHasher, VerifyTable)
{
    // One byte below the salt length that EightByteSaltIsEnough shows to be accepted.
    const QString salt7 = "AAECAwQFBg";  // 7 bytes
    const QString hash = "nNu3W5Bjl+yaHuSNI6B0Rnjp0aKOXgTP3jh1OyVTpjw";
    struct Case {
        const char *name;
        QString stored;
        bool valid;
    };
    const Case cases[] = {
        {"known", known, true},
        {"parameterOrder", "$argon2id$v=19$t=3,p=1,m=12288$AAECAwQFBgcICQoLDA0ODw$" + hash, true},
        {"paddedParts", "$argon2id$v=19$m=12288,t=3,p=1$AAECAwQFBgcICQoLDA0ODw==$" + hash + "=", true},
        {"laterDuplicateWins", "$argon2id$v=19$m=1,m=12288,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, true},
        {"memoryTooHigh", "$argon2id$v=19$m=65537,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"memoryTooLow", "$argon2id$v=19$m=7,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"passesTooHigh", "$argon2id$v=19$m=12288,t=11,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"passesZero", "$argon2id$v=19$m=12288,t=0,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"parallelTwo", "$argon2id$v=19$m=12288,t=3,p=2$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"noParallel", "$argon2id$v=19$m=12288,t=3$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"noMemory", "$argon2id$v=19$t=3,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"argon2i", "$argon2i$v=19$m=12288,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"version16", "$argon2id$v=16$m=12288,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"salt7", "$argon2id$v=19$m=12288,t=3,p=1$" + salt7 + "$" + hash, false},
        {"badBase64", "$argon2id$v=19$m=12288,t=3,p=1$AAEC*wQFBgcICQoLDA0ODw$" + hash, false},
        {"emptyHash", "$argon2id$v=19$m=12288,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$", false},
        {"sixteenByteHash", "$argon2id$v=19$m=12288,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$AAECAwQFBgcICQoLDA0ODw", false},
        {"fiveParts", "$argon2id$v=19$m=12288,t=3,p=1$" + hash, false},
        {"leadingText", "x$argon2id$v=19$m=12288,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"nonNumeric", "$argon2id$v=19$m=12k,t=3,p=1$AAECAwQFBgcICQoLDA0ODw$" + hash, false},
        {"empty", "", false},
    };
    // The PIN is right in every row, so a row's result turns on its stored string, and a refusal
    // has to come back as false, not as an exception.
    for (const Case &c : cases)
        EXPECT_EQ(runTask(hasher.verify("1234", c.stored)), c.valid) << c.name;

}

TEST(PinHasher, EightByteSaltIsEnough)
{
    const QByteArray salt = QByteArray::fromHex("0001020304050607");
    QByteArray derived(32, '\0');
    // The trailing arguments 2, 1, 12288, 3 select Argon2id, one lane, 12288 KiB and three passes,
    // matching the string built below; no key or associated data goes in.
    Botan::argon2(reinterpret_cast<uint8_t *>(derived.data()), 32, "1234", 4,
                  reinterpret_cast<const uint8_t *>(salt.constData()), 8, nullptr, 0, nullptr, 0, 2, 1, 12288, 3);
    const QString stored = "$argon2id$v=19$m=12288,t=3,p=1$AAECAwQFBgc$"
        + QString::fromLatin1(derived.toBase64(QByteArray::OmitTrailingEquals));
    EXPECT_TRUE(runTask(hasher.verify("1234", stored)));
}

TEST(PinHasher, HighestBoundsAreStillChecked)
{
    testing::ScriptedRandom random;
    // Both values are the highest verify takes: VerifyTable has 65537 KiB and 11 passes refused.
    // The check runs on the standard hasher, so the costs must come from the string.
    const QString stored = runTask(PinHasher(65536, 10).hash("9", random));
    EXPECT_TRUE(runTask(hasher.verify("9", stored)));
}

} // namespace
} // namespace kuvra
