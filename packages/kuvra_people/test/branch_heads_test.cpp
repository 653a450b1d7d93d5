/*
 * Tests two panels against a test Head and a scripted key plug-in: the owner's list of branch
 * heads that ask for a certificate, and a member's request for approval rights. Each rig scripts
 * answers by call name, starts an enrolled device, shows the panel and waits for its button.
 * Results are read from the calls the Head received, the calls or prompts the plug-in saw, and the
 * text on screen. Where a test expects that nothing more happens, it usually runs idle() first, so
 * that a stray call has time to arrive. Tests that compare English text set the language and put
 * Indonesian back at the end.
 */
#include "kuvra_people/ui/ask_to_approve_panel.h"
#include "kuvra_people/ui/branch_heads_panel.h"

#include "phone_rig.h"

#include "sync/bytes.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"

#include <botan/auto_rng.h>
#include <botan/bigint.h>
#include <botan/ecdsa.h>
#include <botan/pubkey.h>
#include <gtest/gtest.h>

#include <QDateTime>

namespace kuvra {
namespace {

using phone_test::Device;
using phone_test::Json;
using phone_test::PhoneRig;
using people_test::company;
using testing::spinUntil;
using testing::textOf;

// Gives Botan the unsigned bytes it takes, without a copy: the pointer holds only while the array
// lives and is not changed.
const std::uint8_t *data(const QByteArray &bytes)
{
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

// Checked with the cryptography library itself, not with the app's own helpers.
bool verifiedWithBotan(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // Botan throws when the bytes are no point on the curve; that counts as not verified, so the
    // expectation fails and the test can go on.
    try {
        const Botan::EC_Group group("secp256r1");
        const Botan::ECDSA_PublicKey key(group, group.OS2ECP(data(publicKey), static_cast<size_t>(publicKey.size())));
        // IEEE_1363 is r and s side by side, 32 bytes each for this curve, 64 in all. derSignature
        // gives the DER form instead, so a presence signature verifies here only after the app has
        // converted it.
        Botan::PK_Verifier verifier(key, "EMSA1(SHA-256)", Botan::IEEE_1363);
        return verifier.verify_message(data(message), static_cast<size_t>(message.size()), data(signature),
                                       static_cast<size_t>(signature.size()));
    } catch (const std::exception &) {
        return false;
    }
}

// What the key plug-in answers to "sign": a DER signature by scalar over the message.
QByteArray derSignature(const QByteArray &scalar, const QByteArray &message)
{
    Botan::AutoSeeded_RNG random;
    const Botan::ECDSA_PrivateKey key(random, Botan::EC_Group("secp256r1"),
                                      Botan::BigInt(data(scalar), static_cast<size_t>(scalar.size())));
    // The signer hashes the message itself, so callers pass the plain message and not a digest.
    // DER stores r and s as integers, which makes the signature's length vary.
    Botan::PK_Signer signer(key, random, "EMSA1(SHA-256)", Botan::DER_SEQUENCE);
    const auto signature = signer.sign_message(data(message), static_cast<size_t>(message.size()), random);
    return QByteArray(reinterpret_cast<const char *>(signature.data()), static_cast<int>(signature.size()));
}

// The key in the default ask; the certificate sent to the Head must carry these same bytes.
const QByteArray headKey = testing::TestCompany::keyFor("head-b2", 77).publicKey();

// A usual ask with changes laid over it. A null removes its field, so {"device", nullptr} gives an
// ask with no device at all, not one whose device is null.
Json ask(Json changes = Json::object())
{
    Json asked = {{"device", "head-b2"},  {"branch", "b2"}, {"branchName", "Bandung"}, {"label", "Mac mini"},
                  {"key", bytes::toBase64UrlText(headKey)}, {"fingerprint", "12 34 56"}};
    for (auto &[key, value] : changes.items()) {
        if (value.is_null())
            asked.erase(key);
        else
            asked[key] = value;
    }
    return asked;
}

// The owner's computer with the branch-heads panel, its key plug-in signing with the owner's
// approval key and recording the prompts it shows.
struct HeadsRig : PhoneRig {
    // Grows by one with each "sign" call the rig answers, an absent reason counting as an empty
    // text, so an empty list means that no signature was made.
    QStringList prompts;
    QWidget *panel = nullptr;

    explicit HeadsRig(Json asked = ask(), Device device = {.approval = company().ownerApprover.certificate})
    {
        // Answers are scripted before start(), so that the list is ready when the panel first
        // reads it. The signature is made with the owner's approval key, whichever key the call
        // names.
        plugin.answerWith("sign", [this](const MethodCall &call) {
            prompts.append(call.arguments.find("reason")->asText() ? *call.arguments.find("reason")->asText() : QString());
            const QByteArray message = *call.arguments.find("message")->asBytes();
            return MethodAnswer{MethodAnswer::Kind::Success,
                                derSignature(company().ownerApprover.key.privateScalar(), message), {}, {}, {}};
        });
        book.answer("heads.asks", {{"asks", {asked}}});
        book.answer("heads.certify", Json::object());
        const Enrolled now = start(device);
        panel = &show(new QWidget);
        (new QVBoxLayout(panel))->addWidget(new phone::BranchHeads(now.phone, now.link));
        // Throws because a fatal gtest assertion cannot be used in a constructor. Without the
        // button, the clicks in the tests would have no target.
        if (!spinUntil([&] { return testing::shows(panel, "certifyBranchHead"); }))
            throw std::runtime_error("No ask was shown");
    }

    // Presses the button and answers the confirmation that opens; with true the panel goes on to
    // sign and send, with false it stops there.
    void certify(bool confirm)
    {
        testing::clickOn(panel, "certifyBranchHead");
        answerDialog(confirm);
    }
    // Empty when no snack bar is up, so a test can wait for one or check that there is none.
    QString snackBar() const
    {
        const AppSnackBar *bar = currentAppSnackBar(window.get());
        return bar ? bar->message() : QString();
    }
};

TEST(BranchHeads, CertifyingSendsAHeadCertificateSignedByThisPhoneAndTheOwnersPresence)
{
    setAppLanguage(Language::english);
    HeadsRig rig;
    EXPECT_EQ(textOf(rig.panel, "branchHeadsTitle"), "New branch heads");
    EXPECT_EQ(textOf(rig.panel, "branchHeadName"), "Mac mini for branch Bandung");
    EXPECT_EQ(textOf(rig.panel, "branchHeadFingerprint"), "Key fingerprint: 12 34 56");

    // Cancelling the confirmation sends nothing and asks for no signature.
    testing::clickOn(rig.panel, "certifyBranchHead");
    AppDialog *dialog = rig.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog, "title"), "Certify the branch head?");
    EXPECT_EQ(textOf(dialog, "message"), "Make sure the key fingerprint on that device's screen matches: 12 34 56. "
                                         "The branch head keeps branch Bandung's data and the company's data, and "
                                         "enrols its tills.");
    rig.answerDialog(false);
    // A call sent by mistake would leave from the event loop, so the loop has to run before the
    // zero count means anything.
    phone_test::idle();
    EXPECT_EQ(rig.book.count("heads.certify"), 0u);
    EXPECT_TRUE(rig.prompts.isEmpty());
    EXPECT_TRUE(phone_test::pressable(rig.panel->findChild<AppButton *>("certifyBranchHead")));

    // The two times enclose the moment of signing, and the certificate's issued time must fall
    // between them. reads is taken now so that the new read of the list after certifying can be
    // told from earlier ones.
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    const std::size_t reads = rig.book.count("heads.asks");
    rig.certify(true);
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("heads.certify") == 1; }));
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
    const testing::ReceivedCall sent = rig.book.callsOf("heads.certify").front();
    EXPECT_TRUE(sent.signatureValid);
    EXPECT_EQ(sent.arguments.at("device"), "head-b2");
    // One prompt for two signatures: the plug-in signs the presence, while the certificate's own
    // signature is made without it.
    EXPECT_EQ(rig.prompts, QStringList{"Certify Mac mini as a branch head"});

    const DeviceCertificate certificate = DeviceCertificate::fromJson(sent.arguments.at("certificate"));
    EXPECT_EQ(certificate.company, company().company);
    EXPECT_EQ(certificate.device, "head-b2");
    EXPECT_EQ(certificate.role, DeviceRole::head);
    EXPECT_EQ(certificate.branch, QString("b2"));
    // A head's certificate names a branch and no person.
    EXPECT_EQ(certificate.person, std::nullopt);
    EXPECT_EQ(certificate.key, headKey);
    EXPECT_EQ(certificate.issuer, company().owner.id());
    EXPECT_GE(certificate.issued, before);
    EXPECT_LE(certificate.issued, after);
    ASSERT_TRUE(certificate.sig.has_value());
    // Checked with the key of the owner's device, the issuer; the presence further down is checked
    // with the approval key.
    EXPECT_TRUE(verifiedWithBotan(company().owner.key.publicKey(), certificate.signingBytes(), *certificate.sig));

    const std::string presenceText = sent.arguments.at("presence").get<std::string>();
    // The presence is sent with padding: 64 = 21 * 3 + 1 bytes, so the last group of its base64
    // text is filled up with "=".
    EXPECT_EQ(presenceText.back(), '=');
    const QByteArray presence = bytes::fromBase64Url(presenceText);
    EXPECT_EQ(presence.size(), 64);
    // The signed message is a fixed prefix followed by the certificate's signing bytes, so a
    // signature over the certificate alone, or over another certificate, does not verify here.
    EXPECT_TRUE(verifiedWithBotan(company().ownerApprover.certificate.key,
                                  QByteArray("kuvra-sync-v1 certify head") + certificate.signingBytes(), presence));
    // Success makes the panel read its list again. The scripted answer still holds the ask, so the
    // button comes back and can be pressed.
    EXPECT_TRUE(spinUntil([&] { return rig.book.count("heads.asks") > reads; }));
    EXPECT_TRUE(spinUntil([&] { return phone_test::pressable(rig.panel->findChild<AppButton *>("certifyBranchHead")); }));
    setAppLanguage(Language::indonesian);
}

// Each case breaks another step, and the outcome is the same: a snack bar says why, no certificate
// goes to the Head, and the ask stays with its button ready for another try.
TEST(BranchHeads, AFailedCertificationSaysWhyAndSendsNothing)
{
    setAppLanguage(Language::english);
    struct Case {
        const char *name;
        Json asked;
        Device device;
        std::function<void(HeadsRig &)> script;
        QString said; // the snack bar, or how it starts
        QStringList prompts;
    };
    const Device owner{.approval = company().ownerApprover.certificate};
    // The array of 65 bytes of value 4 has the length and the lead byte of an uncompressed point,
    // 1 + 32 + 32, so there it is the coordinates that are wrong, not the form. The last case
    // starts a device without an approval certificate.
    const Case cases[] = {
        {"a cancelled presence prompt", ask(), owner,
         [](HeadsRig &rig) { rig.plugin.fail("sign", "cancelled", "Authentication was cancelled"); },
         "Couldn't certify: DeviceKeyCancelled: Authentication was cancelled", {}},
        {"a key that is not base64url", ask({{"key", "not a key!"}}), owner, {}, "Couldn't certify: FormatError: ", {}},
        {"a key that is no point", ask({{"key", bytes::toBase64UrlText(QByteArray(65, '\4'))}}), owner, {},
         "Couldn't certify: FormatError: ", {}},
        {"an ask without a device", ask({{"device", nullptr}}), owner, {}, "Couldn't certify: ", {}},
        {"no approval certificate", ask(), {}, {}, "This phone doesn't hold the owner's approval key.", {}},
    };
    for (const Case &k : cases) {
        // A new rig for each case, so that the counts start at zero and one case's script does not
        // reach the next.
        HeadsRig rig(k.asked, k.device);
        // Runs after the rig is built, because the constructor scripts its own answer to "sign",
        // which the script has to replace.
        if (k.script)
            k.script(rig);
        rig.certify(true);
        // Compares the start alone, since some cases give only the first part of the message.
        EXPECT_TRUE(spinUntil([&] { return rig.snackBar().startsWith(k.said); }))
            << k.name << ": " << rig.snackBar().toStdString();
        phone_test::idle();
        EXPECT_EQ(rig.book.count("heads.certify"), 0u) << k.name;
        EXPECT_TRUE(testing::shows(rig.panel, "certifyBranchHead")) << k.name;
        EXPECT_TRUE(phone_test::pressable(rig.panel->findChild<AppButton *>("certifyBranchHead"))) << k.name;
    }
    setAppLanguage(Language::indonesian);
}

TEST(BranchHeads, AnAskWithoutLabelOrBranchNameLeavesThemEmpty)
{
    setAppLanguage(Language::english);
    HeadsRig rig(ask({{"label", nullptr}, {"branchName", nullptr}}));
    // Both names are empty, which leaves the bare text around them: a space in front and one
    // behind. The prompt below likewise has two spaces after "Certify". Certifying still works, as
    // the missing fields are just shown and not needed.
    EXPECT_EQ(textOf(rig.panel, "branchHeadName"), " for branch ");
    rig.certify(true);
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("heads.certify") == 1; }));
    EXPECT_EQ(rig.prompts, QStringList{"Certify  as a branch head"});
    setAppLanguage(Language::indonesian);
}

TEST(BranchHeads, DecliningNeedsNoConfirmationAndIgnoresAFailure)
{
    HeadsRig rig;
    rig.book.fail("heads.refuse", "conflict", "Already gone");
    // Set after the rig has shown its ask, so the next read of the list, after the refusal, finds
    // it empty.
    rig.book.answer("heads.asks", {{"asks", Json::array()}});
    testing::clickOn(rig.panel, "declineBranchHead");
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("heads.refuse") == 1; }));
    EXPECT_EQ(rig.book.callsOf("heads.refuse").front().arguments, (Json{{"device", "head-b2"}}));
    EXPECT_TRUE(rig.book.callsOf("heads.refuse").front().signatureValid);
    // The list is read again, and with no asks left the panel takes no room.
    EXPECT_TRUE(spinUntil([&] { return !testing::shows(rig.panel, "branchHeads"); }));
    // The Head's "Already gone" is not shown: the ask has left the list either way.
    EXPECT_TRUE(rig.snackBar().isEmpty());
}

// A member's computer with the approval-rights panel.
struct AskRig : PhoneRig {
    QWidget *panel = nullptr;
    // Kept so that a test can send change notices to the phone.
    testing::HeadConnection *connection = nullptr;

    AskRig()
    {
        // The Head has no certificate for this phone yet, so the panel offers its button.
        book.answer("approval.myCertificate", nullptr);
        // A member of branch b1 talks to its branch's head.
        head.presenting = &company().branchHead;
        const Enrolled now = start({.device = &company().member});
        // Taken after start(), which makes the phone connect; the handshake must be over before a
        // notice can be sent.
        connection = &head.nextConnection();
        connection->waitForHandshake();
        panel = &show(new QWidget);
        (new QVBoxLayout(panel))->addWidget(new phone::AskToApprove(now.phone, now.link));
        // A widget added to a shown window shows from the event loop.
        spinUntil([&] { return testing::shows(panel, "askForApproval"); });
    }
    void ask() { testing::clickOn(panel, "askForApproval"); }
    // Empty while the error text is not on screen, so an empty result means that no error is
    // shown.
    QString error() const { return testing::shows(panel, "askToApproveError") ? textOf(panel, "askToApproveError") : QString(); }
};

// Three presses on one panel: no usable key store, a refusal by the Head, then success. Each
// failure leaves the button in place, which is what makes the next press possible.
TEST(AskToApprove, MakesAnApprovalKeyAndAsksTheOwner)
{
    setAppLanguage(Language::english);
    AskRig rig;
    EXPECT_EQ(textOf(rig.panel, "askToApproveTitle"),
              "To approve leave, expenses or changes, your phone must be certified by the owner.");
    EXPECT_EQ(rig.panel->findChild<AppButton *>("askForApproval")->label(), "Ask for approval rights");

    // Without a way to ask for the user's presence there is no key, and nothing is sent.
    rig.plugin.answer("support", ChannelValue::Map{{"available", false}, {"hardware", false}});
    rig.ask();
    ASSERT_TRUE(spinUntil([&] { return !rig.error().isEmpty(); }));
    EXPECT_EQ(rig.error(), "This phone can't store an approval key. Set a screen lock first.");
    EXPECT_EQ(rig.book.count("approval.askToApprove"), 0u);

    // The Head refuses: its message shows under the tile.
    const QByteArray point = testing::TestCompany::keyFor("approval", 55).publicKey();
    // From here a key can be made, so the next failure comes from the Head and not from the phone.
    rig.plugin.answer("support", ChannelValue::Map{{"available", true}, {"hardware", false}});
    rig.plugin.answer("create", ChannelValue::Map{{"hardware", false}, {"publicKey", point}});
    rig.book.fail("approval.askToApprove", "conflict", "Already asked");
    rig.ask();
    ASSERT_TRUE(spinUntil([&] { return rig.error() == "Already asked"; }));
    EXPECT_TRUE(phone_test::pressable(rig.panel->findChild<AppButton *>("askForApproval")));

    rig.book.answer("approval.askToApprove", Json::object());
    rig.ask();
    // After success the title changes and the button goes away, so a waiting phone cannot ask
    // twice from here.
    ASSERT_TRUE(spinUntil([&] { return textOf(rig.panel, "askToApproveTitle") == "Waiting for the owner to certify this phone."; }));
    EXPECT_FALSE(testing::shows(rig.panel, "askForApproval"));
    EXPECT_TRUE(rig.error().isEmpty());
    // The refused attempt is in the list of calls too, so the accepted one is the last.
    const testing::ReceivedCall sent = rig.book.callsOf("approval.askToApprove").back();
    EXPECT_TRUE(sent.signatureValid);
    // The key sent is the point that the plug-in returned, as base64url text, and the name is the
    // device's id.
    EXPECT_EQ(sent.arguments, (Json{{"key", bytes::toBase64UrlText(point)}, {"name", company().member.id().toStdString()}}));
    // The key is made under an alias that ends in the device's id, with needsUser set.
    EXPECT_TRUE(rig.plugin.calls().contains("create {\"alias\": \"approval." + company().member.id() + "\", \"needsUser\": true}"))
        << rig.plugin.calls().join("; ").toStdString();
    setAppLanguage(Language::indonesian);
}

TEST(AskToApprove, KeepsOnlyACertificateIssuedForThisPhone)
{
    AskRig rig;
    // Reads the enrolment anew on each call, so it shows what is held at that moment.
    const auto held = [&] { return rig.enrolled().phone.enrolment().approval(); };

    // Another device's certificate, and one of another company, are not kept.
    const ApprovalCertificate other = company().adminApprover.certificate;
    ApprovalCertificate foreign = company().approval(testing::TestCompany::keyFor(company().member.id(), 61),
                                                     company().member.id(), "p-member", company().ownerApprover.key, false);
    foreign.company = "co-other";
    // Signed again because the company changed after the first signature. With a valid signature,
    // the wrong company is what is left as the reason to turn it down.
    foreign = testing::TestCompany::signedWith(foreign, company().ownerApprover.key);
    for (const ApprovalCertificate &certificate : {other, foreign}) {
        // The new answer must be in place before the notice, since the notice makes the panel read
        // it.
        rig.book.answer("approval.myCertificate", certificate.toJson());
        const std::size_t asked = rig.book.count("approval.myCertificate");
        rig.connection->sendChanged({"approval"});
        ASSERT_TRUE(spinUntil([&] { return rig.book.count("approval.myCertificate") > asked; }));
        // The count goes up when the question reaches the Head; the panel still needs a moment to
        // handle the reply before the check.
        phone_test::idle();
        EXPECT_EQ(held(), std::nullopt);
    }

    const ApprovalCertificate mine = company().approval(testing::TestCompany::keyFor(company().member.id(), 62),
                                                        company().member.id(), "p-member", company().ownerApprover.key,
                                                        false);
    rig.book.answer("approval.myCertificate", mine.toJson());
    rig.connection->sendChanged({"approval"});
    // The right certificate arrives by the same path, which shows that the two before it were
    // turned down for their content and not because the notice did nothing.
    EXPECT_TRUE(spinUntil([&] { return held() == mine; }));
}

// The Head has certified this phone's key but no notice reached the panel: showing the panel
// again, or pressing "Ask for approval rights" again, picks the certificate up, and the certified
// key is neither made again nor sent again.
TEST(AskToApprove, ACertificateTheHeadAlreadyIssuedIsKeptAndItsKeyNeverReplaced)
{
    enum class Then { showAgain, askAgain };
    for (const Then then : {Then::showAgain, Then::askAgain}) {
        // A failure prints 0 for showAgain and 1 for askAgain.
        SCOPED_TRACE(static_cast<int>(then));
        AskRig rig;
        // The plug-in and the Head are ready to accept a new key, so a needless one would go
        // through and show up in the checks at the end.
        rig.plugin.answer("support", ChannelValue::Map{{"available", true}, {"hardware", false}});
        rig.plugin.answer("create", ChannelValue::Map{{"hardware", false},
                                                      {"publicKey", testing::TestCompany::keyFor("approval", 56).publicKey()}});
        rig.book.answer("approval.askToApprove", Json::object());
        const ApprovalCertificate mine = company().approval(testing::TestCompany::keyFor(company().member.id(), 63),
                                                            company().member.id(), "p-member",
                                                            company().ownerApprover.key, false);
        // Set after the panel's first look, which found nothing, and no notice follows: the panel
        // has to ask again by itself.
        rig.book.answer("approval.myCertificate", mine.toJson());
        if (then == Then::showAgain) {
            rig.panel->hide();
            // Lets the hiding take effect, so that show() counts as a new showing.
            phone_test::idle(std::chrono::milliseconds(50));
            rig.panel->show();
        } else {
            rig.ask();
        }
        EXPECT_TRUE(spinUntil([&] { return rig.enrolled().phone.enrolment().approval() == mine; }));
        phone_test::idle();
        EXPECT_EQ(rig.book.count("approval.askToApprove"), 0u);
        // Each entry in the log begins with the name of the call, so any key made would show as
        // one that starts with "create".
        for (const QString &call : rig.plugin.calls())
            EXPECT_FALSE(call.startsWith("create")) << call.toStdString();
    }
}

// A refused look for the certificate before asking shows the Head's words and makes no key.
TEST(AskToApprove, NoKeyIsMadeWhileTheHeadCannotSayWhetherOneIsCertified)
{
    AskRig rig;
    rig.plugin.answer("support", ChannelValue::Map{{"available", true}, {"hardware", false}});
    rig.plugin.answer("create", ChannelValue::Map{{"hardware", false},
                                                  {"publicKey", testing::TestCompany::keyFor("approval", 57).publicKey()}});
    // Set after the rig is up: its first look was answered with null, so the button is there, and
    // the press makes the panel look again and meet the failure.
    rig.book.fail("approval.myCertificate", "unavailable", "Try again later");
    rig.ask();
    ASSERT_TRUE(spinUntil([&] { return rig.error() == "Try again later"; }));
    EXPECT_TRUE(phone_test::pressable(rig.panel->findChild<AppButton *>("askForApproval")));
    // Without an answer the panel cannot tell whether a key is certified already, so it stops
    // before making or sending one, and the button stays ready for a later try.
    EXPECT_EQ(rig.book.count("approval.askToApprove"), 0u);
    for (const QString &call : rig.plugin.calls())
        EXPECT_FALSE(call.startsWith("create")) << call.toStdString();
}

} // namespace
} // namespace kuvra
