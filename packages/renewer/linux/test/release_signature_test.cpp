/*
 * Checks Ed25519 verification at two levels. The raw verifyEd25519 runs against published test
 * vectors, and verifyReleaseSignature runs against an archive signed by OpenSSL, so neither relies
 * on signatures made by the code under test. Each group first shows that the genuine input passes,
 * then changes one thing at a time, so a refusal can only come from that change. The fixtures are
 * read from the source tree named by KUVRA_SOURCE_DIR.
 */
#include "renewer_plugin/release_signature.h"

#include "sync/bytes.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kuvra::renewer {
namespace {

QByteArray hex(const char *text)
{
    return bytes::fromHex(text);
}

struct Rfc8032Case {
    const char *name;
    const char *publicKey;
    const char *message;
    const char *signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Rfc8032Case rfc8032Cases[] = {
    {"Test1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"Test2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"Test3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

class Rfc8032 : public ::testing::TestWithParam<Rfc8032Case> {};

// Each vector is verified once as it stands and then with the signature, message and key altered
// in turn, the other two being left as they were.
TEST_P(Rfc8032, VerifiesAndRefusesAnyChange)
{
    const Rfc8032Case &row = GetParam();
    const QByteArray key = hex(row.publicKey);
    const QByteArray message = hex(row.message);
    const QByteArray signature = hex(row.signature);
    EXPECT_TRUE(verifyEd25519(key, message, signature));

    QByteArray otherSignature = signature;
    // Flips the lowest bit of one byte, the smallest change there can be.
    otherSignature[10] = char(otherSignature[10] ^ 0x01);
    EXPECT_FALSE(verifyEd25519(key, message, otherSignature));
    // A zero byte is added to the end: the empty message of Test1 becomes one byte long, which
    // must not count as the same message.
    EXPECT_FALSE(verifyEd25519(key, message + '\0', signature));
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 0x01);
    EXPECT_FALSE(verifyEd25519(otherKey, message, signature));
    // Input that is one byte short, 31 for a 32-byte key and 63 for a 64-byte signature, must give
    // false and not be read past its end.
    EXPECT_FALSE(verifyEd25519(key.left(31), message, signature));
    EXPECT_FALSE(verifyEd25519(key, message, signature.left(63)));
}

// The row's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Section7_1, Rfc8032, ::testing::ValuesIn(rfc8032Cases),
                         [](const auto &row) { return std::string(row.param.name); });

// A file that cannot be opened fails the test but still returns empty bytes, which is why the
// first test below asserts that the archive is not empty.
QByteArray fixture(const char *name)
{
    QFile file(qEnvironmentVariable("KUVRA_SOURCE_DIR") + QStringLiteral("/packages/renewer/linux/test/fixtures/")
               + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The fixture was signed with `openssl pkeyutl -sign -rawin` by a throw-away Ed25519 key that
// was deleted afterwards; only its public half is kept.
TEST(ReleaseSignature, AnArchiveSignedByOpensslVerifiesAndOneChangedByteFails)
{
    const QByteArray archive = fixture("signed-release.tar.gz");
    // Trimmed because the signature text has to match exactly: the next test shows that even a
    // trailing newline is refused.
    const QString signature = QString::fromLatin1(fixture("signed-release.tar.gz.sig").trimmed());
    const QByteArray key = bytes::fromBase64(fixture("release-key.pub").trimmed().toStdString());
    ASSERT_FALSE(archive.isEmpty());

    EXPECT_TRUE(verifyReleaseSignature(key, archive, signature));
    // The first, middle and last byte: for an archive of 1000 bytes these are 0, 500 and 999. This
    // would show a check that covers only part of the data.
    for (const qsizetype at : {qsizetype(0), archive.size() / 2, archive.size() - 1}) {
        QByteArray changed = archive;
        changed[at] = char(changed[at] ^ 0x20);
        EXPECT_FALSE(verifyReleaseSignature(key, changed, signature)) << "byte " << at;
    }
    // Cutting off the last byte leaves all the others right, so only the length gives the change
    // away.
    EXPECT_FALSE(verifyReleaseSignature(key, archive.left(archive.size() - 1), signature));
}

TEST(ReleaseSignature, ASignatureTextThatDoesNotDecodeExactlyFails)
{
    const QByteArray archive = fixture("signed-release.tar.gz");
    const QString signature = QString::fromLatin1(fixture("signed-release.tar.gz.sig").trimmed());
    const QByteArray key = bytes::fromBase64(fixture("release-key.pub").trimmed().toStdString());
    // A 64-byte signature is 88 base64 characters ending in "==", so this text has 86.
    const QString padless = QString(signature).remove(u'=');
    QString urlAlphabet = signature;
    // Differs from the real signature only if that holds a "+" or "/", so a replaced fixture needs
    // at least one of them.
    urlAlphabet.replace(u'+', u'-').replace(u'/', u'_');

    // Without its last four characters the text is still well-formed base64, but its 84 characters
    // decode to 63 bytes and so fail on length.
    for (const QString &text : {QString(), signature + u'\n', u' ' + signature, padless, urlAlphabet,
                                signature.left(signature.size() - 4)})
        EXPECT_FALSE(verifyReleaseSignature(key, archive, text)) << text.toStdString();
    // With the right archive and signature, a missing key must still give false.
    EXPECT_FALSE(verifyReleaseSignature(QByteArray(), archive, signature));
}

} // namespace
} // namespace kuvra::renewer
