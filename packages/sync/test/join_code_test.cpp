/*
 * Checks how a typed code becomes a join point and a scalar w, and how two SPAKE2 sides turn that
 * w into the same keys. Side A is the library's Spake2, whose secret x comes from a scripted
 * random source; side B is test support that is handed its y directly, so shares, transcripts and
 * keys can be held against fixed bytes. An exchange starts both sides from the same w, gives B's
 * share to A's finish, and then compares what each derived. The last test feeds side A bad shares,
 * bad random draws and a bad w.
 */
#include "sync/join_code.h"
#include "sync/spake2.h"

#include "head/spake2_side_b.h"
#include "support/scripted_random.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::ScriptedRandom;
using testing::Spake2SideB;

// fromHex skips characters that are not hex digits instead of failing, so a typing slip in a
// constant shows up as a shorter or shifted value in a later comparison.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

TEST(JoinCode, ParsesTypedCodesAndRefusesOthersWithTheirTexts)
{
    // Each row sets either text or message. A null text sends the row to the refusal branch below.
    struct Case {
        QString input;
        const char *text;    // the code, or nullptr when refused
        const char *message; // the refusal
        QString character;
    };
    // A null QString compares equal to an empty one, so these rows check only that the refusal
    // names no character.
    const QString noCharacter;
    for (const Case &c : {
             // Spaces, tabs, line ends and hyphens are dropped wherever they stand, and letters
             // are raised before they are checked, so "abcdefgo" is refused for "O". A character
             // outside the alphabet is reported whole, even one that takes two UTF-16 units.
             // "ABCD-EFGH-J" still has 9 characters once its hyphens are gone. The emoji literal
             // is split before "FGH" because F would otherwise be read as one more digit of the
             // \x80 escape.
             Case{"7k3m-p9qx", "7K3MP9QX", nullptr, noCharacter},
             Case{"abcd-efgh", "ABCDEFGH", nullptr, noCharacter},
             Case{"ABCD EFGH", "ABCDEFGH", nullptr, noCharacter},
             Case{" AB-CD\tEF GH\n", "ABCDEFGH", nullptr, noCharacter},
             Case{"ABCD1FGH", nullptr, "No join code has \"1\"", "1"},
             Case{"abcdefgo", nullptr, "No join code has \"O\"", "O"},
             Case{"ABCDEFGi", nullptr, "No join code has \"I\"", "I"},
             Case{"ABCD_EFG", nullptr, "No join code has \"_\"", "_"},
             Case{QString::fromUtf8("ABCD\xF0\x9F\x98\x80" "FGH"), nullptr, "No join code has \"\xF0\x9F\x98\x80\"",
                  QString::fromUtf8("\xF0\x9F\x98\x80")},
             Case{"ABCDEFG", nullptr, "A join code has 8 characters", noCharacter},
             Case{"ABCD-EFGH-J", nullptr, "A join code has 8 characters", noCharacter},
             Case{"", nullptr, "A join code has 8 characters", noCharacter},
         }) {
        if (c.text) {
            EXPECT_EQ(JoinCode::parse(c.input).text(), c.text) << c.input.toStdString();
            continue;
        }
        // ADD_FAILURE records the miss and lets the remaining rows run.
        try {
            JoinCode::parse(c.input);
            ADD_FAILURE() << c.input.toStdString() << " parsed";
        } catch (const JoinCodeFormatException &refused) {
            EXPECT_EQ(refused.message(), c.message) << c.input.toStdString();
            EXPECT_EQ(refused.character(), c.character) << c.input.toStdString();
        }
    }
}

TEST(JoinCode, ShowsItsNameJoinPointAndPasswordScalar)
{
    const JoinCode code = JoinCode::parse("7k3m-p9qx");
    EXPECT_EQ(code.toString(), "7K3M-P9QX");
    EXPECT_EQ(code.name(), "7K3");
    // Worked out independently from the definitions.
    EXPECT_EQ(code.joinPoint(), "50c9af5e2e25d722ab08e243b9ea016ff203f6a3ab1ca0b79abc4028ff032a49");
    EXPECT_EQ(code.w().toHex(), "b42b1dfcaa60ff19731a23a5c677389eff6f73d1a178b43205feccd2581f1119");
    EXPECT_EQ(JoinCode::parse("7K3M P9QX").w(), code.w());
    // The last character lies outside the three-character name, so it must change w while the join
    // point stays the same. Two people with codes this close meet at one point and differ only in
    // their keys.
    EXPECT_NE(JoinCode::parse("7K3MP9QY").w(), code.w());
    EXPECT_EQ(JoinCode::parse("7K3MP9QY").joinPoint(), code.joinPoint()); // same name, same point
}

// RFC 9382 Appendix B, P-256, A = "server", B = "client".
struct Rfc9382 {
    QByteArray w = hex("2ee57912099d31560b3a44b1184b9b4866e904c49d12ac5042c97dca461b1a5f");
    QByteArray x = hex("43dd0fd7215bdcb482879fca3220c6a968e66d70b1356cac18bb26c84a78d729");
    QByteArray y = hex("dcb60106f276b02606d8ef0a328c02e4b629f84f89786af5befb0bc75b6e66be");
    // Points are written uncompressed: the byte 04, then 32 bytes for each coordinate, 65 bytes in
    // all. The slices taken from the transcript rely on this length.
    QByteArray pA = hex("04a56fa807caaa53a4d28dbb9853b9815c61a411118a6fe516a8798434751470f9010153ac33d0d5f2047ffdb1a3e42c9b4e6be662766e1eeb4116988ede5f912c");
    QByteArray pB = hex("0406557e482bd03097ad0cbaa5df82115460d951e3451962f1eaf4367a420676d09857ccbc522686c83d1852abfa8ed6e4a1155cf8f1543ceca528afb591a1e0b7");
    QByteArray k = hex("0412af7e89717850671913e6b469ace67bd90a4df8ce45c2af19010175e37eed69f75897996d539356e2fa6a406d528501f907e04d97515fbe83db277b715d3325");
    QByteArray ke = hex("0e0672dc86f8e45565d338b0540abe69");
    // Compared only with side B's result; the checks on side A's keys cover ke, kcA and kcB.
    QByteArray ka = hex("15bdf72e2b35b5c9e5663168e960a91b");
    QByteArray kcA = hex("00c12546835755c86d8c0db7851ae86f");
    QByteArray kcB = hex("a9fa3406c3b781b93d804485430ca27a");
    QByteArray macA = hex("58ad4aa88e0b60d5061eb6b5dd93e80d9c4f00d127c65b3b35b1b5281fee38f0");
    QByteArray macB = hex("d3e2e547f1ae04f2dbdbf0fc4b79f8ecff2dff314b5d32fe9fcef2fb26dc459b");
};

TEST(Spake2, MatchesTheRfcVectorsOnBothSides)
{
    const Rfc9382 v;
    // start draws its secret scalar from the random source, so scripting these 32 bytes fixes x
    // and with it the share pA.
    ScriptedRandom random(v.x);
    Spake2 a = Spake2::start("server", "client", v.w, random);
    EXPECT_EQ(a.message().toHex(), v.pA.toHex());
    const Spake2SideB b = Spake2SideB::start("server", "client", v.w, v.y);
    EXPECT_EQ(b.share.toHex(), v.pB.toHex());

    const Spake2Keys keys = a.finish(b.share);
    EXPECT_TRUE(a.finished());
    // The transcript ends with the 65-byte shared point, an 8-byte length and the 32-byte w, so
    // the point begins 105 bytes before the end. With the two 6-byte names here the whole is 287
    // bytes and the slice starts at 182.
    EXPECT_EQ(keys.transcript.mid(keys.transcript.size() - 32 - 8 - 65, 65).toHex(), v.k.toHex());
    EXPECT_EQ(keys.sessionKey.toHex(), v.ke.toHex());
    EXPECT_EQ(keys.kcA.toHex(), v.kcA.toHex());
    EXPECT_EQ(keys.kcB.toHex(), v.kcB.toHex());
    EXPECT_EQ(keys.confirmationA().toHex(), v.macA.toHex());
    EXPECT_EQ(keys.confirmationB().toHex(), v.macB.toHex());
    // confirms takes the other side's MAC. Side A's own MAC sent back to it must fail, and so must
    // a correct MAC cut to 31 bytes, so a matching prefix is not enough.
    EXPECT_TRUE(keys.confirms(v.macB));
    EXPECT_FALSE(keys.confirms(v.macA));
    EXPECT_FALSE(keys.confirms(v.macB.left(31)));

    // Side B finishes from A's message after A has finished, so message must stay readable past
    // finish. Equal transcripts show that both sides hashed the same names, shares, point and w.
    const Spake2SideB::Keys theirs = b.finish(a.message());
    EXPECT_EQ(theirs.transcript, keys.transcript);
    EXPECT_EQ(theirs.ka.toHex(), v.ka.toHex());
    EXPECT_EQ(theirs.macA, keys.confirmationA());
}

// The device's identities and the code 7K3MP9QX, with the RFC's x and y; worked out by hand.
TEST(Spake2, GivesTheGoldenTranscriptForTheJoinIdentities)
{
    const Rfc9382 v;
    ScriptedRandom random(v.x);
    const QByteArray w = JoinCode::parse("7K3MP9QX").w();
    Spake2 a = Spake2::start("kuvra-sync-v1 join device", "kuvra-sync-v1 join head", w, random);
    EXPECT_EQ(a.message().toHex(), "04359b01bbbb31b8191834fc548c2f573c82dd43bf6bc6c2ebe80ef46e305888514f020e0de3601fd2a82324cd127a247f38867ca387f49e37aa33240e66e9e468");
    const Spake2SideB b = Spake2SideB::start("kuvra-sync-v1 join device", "kuvra-sync-v1 join head", w, v.y);
    EXPECT_EQ(b.share.toHex(), "043b11a8fcd37d247d4400b4774026d9935afa477e3d7549ffee5ee11e63819d6acc5d554fecac7f1ab7b85085a07e536f99a1853b115b5e95ff9980e3abef7dd1");
    const Spake2Keys keys = a.finish(b.share);

    // Six fields, each behind an 8-byte length: 48 + 25 + 23 + 195 + 32 = 323 bytes.
    EXPECT_EQ(keys.transcript.size(), 8 * 6 + 25 + 23 + 65 + 65 + 65 + 32);
    // Lengths are little-endian: 0x19 is the 25 bytes of the device's name and 0x17 the 23 of the
    // head's. The second length therefore sits at 8 + 25 = 33 and the second name at 41.
    EXPECT_EQ(keys.transcript.left(8).toHex(), "1900000000000000");
    EXPECT_EQ(keys.transcript.mid(8, 25), "kuvra-sync-v1 join device");
    EXPECT_EQ(keys.transcript.mid(33, 8).toHex(), "1700000000000000");
    EXPECT_EQ(keys.transcript.mid(41, 23), "kuvra-sync-v1 join head");
    EXPECT_EQ(keys.transcript.right(32), w);
    EXPECT_EQ(keys.sessionKey.toHex(), "c23fe1375a9dc4cdf2a9e73bb416c81c");
    EXPECT_EQ(keys.kcA.toHex(), "b9aeb88706d8a447f1da6892dac96c7a");
    EXPECT_EQ(keys.kcB.toHex(), "65914c978322e432d8c996cf1f7402b4");
    EXPECT_EQ(keys.confirmationA().toHex(), "12d08bd090ea1b0555195082fa142340be7702fb6aef05acdefb5b751e6c0f7d");
    EXPECT_EQ(keys.confirmationB().toHex(), "ae64ed4d03495fe3ce045b583261d089a886f1bd15c613a9721a299fc00ac61d");
}

TEST(Spake2, RefusesBadSharesScalarsAndASecondFinish)
{
    const Rfc9382 v;
    // x is drawn again until it is a usable scalar: zero and the order itself are skipped.
    ScriptedRandom random(QByteArray(32, '\0') + hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551") + v.x);
    // The share equals the vector's only if the third 32-byte draw became x.
    Spake2 a = Spake2::start("server", "client", v.w, random);
    EXPECT_EQ(a.message(), v.pA);

    QByteArray offCurve = v.pB;
    // Index 64 is the last byte of the second coordinate. For one x only y and its negation lie on
    // the curve, and flipping the lowest bit gives neither.
    offCurve[64] = char(offCurve[64] ^ 1);
    struct Case {
        QByteArray share;
        const char *message;
    };
    // w·N itself makes pB − w·N the point at infinity.
    const QByteArray wN = Spake2SideB::start("a", "b", v.w, QByteArray(32, '\0')).share;
    // The first four rows fail while the share is read: off the curve, one byte short, empty, and
    // in the compressed form, which is refused although it is a standard encoding. The last is a
    // proper point and fails only when the shared point is computed.
    for (const Case &c : {Case{offCurve, "Not a P-256 point"}, Case{v.pB.left(64), "Not a P-256 point"},
                          Case{QByteArray(), "Not a P-256 point"}, Case{"\x02" + v.pB.mid(1, 32), "Not a P-256 point"},
                          Case{wN, "No shared key"}}) {
        // Each row needs a fresh side, since a side can be finished only once.
        ScriptedRandom again(v.x);
        Spake2 side = Spake2::start("server", "client", v.w, again);
        try {
            side.finish(c.share);
            ADD_FAILURE() << c.message;
        } catch (const Spake2Failed &failed) {
            EXPECT_EQ(failed.message(), c.message);
            EXPECT_STREQ(failed.what(), (std::string("Spake2Failed: ") + c.message).c_str());
        }
        // A failed finish uses the side up as well: even the correct share is now refused, with
        // StateError in place of Spake2Failed.
        try {
            side.finish(v.pB);
            ADD_FAILURE() << "finished twice";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), "A SPAKE2 side finishes once");
        }
    }

    // As a scalar the group order is equal to zero, which would take w out of both shares, so
    // start refuses it and names the argument.
    try {
        Spake2::start("a", "b", hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"), random);
        ADD_FAILURE() << "w at the order was taken";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.argument(), "w");
    }
}

} // namespace
} // namespace kuvra
