/*
 * Drives the updates card against a test Head and checks what it shows and which commands it
 * sends. A test fills rig.admin.updates, calls open(), presses controls by object name and then
 * reads back the recorded arguments; after a later change to the updates, rig.notify makes the
 * card read them again. open() has to come first, since click() and settle() work on the card it
 * stores. Approvals and switching on automatic updates must carry a signature, which is verified
 * here apart from the card. The clock and waiting-reason functions are also tested directly,
 * without a card.
 */
#include "kuvra_people/ui/updates_card.h"

#include "head_rig.h"

#include "sync/canonical_json.h"
#include "terms_ui/terms_text.h"
#include "ui/atoms/app_button.h"
#include "ui/organisms/app_dialog.h"
#include "ui/section/section_list.h"

#include <botan/ecdsa.h>
#include <botan/pubkey.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QProgressBar>
#include <QTest>

namespace kuvra {
namespace {

using people_test::HeadRig;
using people_test::Json;
using people_test::company;
using people_test::shown;
using people_test::shownOne;
using testing::shownTexts;
using testing::spinUntil;

// Checks a 64-byte r and s signature over message with a 65-byte P-256 key, with Botan itself.
bool verifiedByBotan(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // secp256r1 is Botan's name for P-256. OS2ECP decodes the public point from its bytes and
    // throws when they don't encode one, so a malformed key ends the test rather than returning
    // false.
    const Botan::EC_Group group("secp256r1");
    const auto *raw = reinterpret_cast<const std::uint8_t *>(publicKey.constData());
    const Botan::ECDSA_PublicKey key(group, group.OS2ECP(raw, std::size_t(publicKey.size())));
    // IEEE_1363 is r and s joined at fixed width, 32 bytes each, where the other common form is
    // DER. The verifier hashes with SHA-256 itself, so the message goes in unhashed.
    Botan::PK_Verifier verifier(key, "EMSA1(SHA-256)", Botan::IEEE_1363);
    return verifier.verify_message(reinterpret_cast<const std::uint8_t *>(message.constData()),
                                   std::size_t(message.size()),
                                   reinterpret_cast<const std::uint8_t *>(signature.constData()),
                                   std::size_t(signature.size()));
}

// Checks the form of the signature first, then the signature itself. A failed ASSERT leaves this
// helper but not the test that called it.
void expectSignedBy(const Json &arguments, const char *label)
{
    ASSERT_TRUE(arguments.contains("sig")) << arguments.dump();
    // 64 bytes are 21 groups of three and one byte over, so 22 groups of four characters: 88.
    // Neither "+" nor "/" may appear, as base64url uses "-" and "_" in their place.
    const std::string sig = arguments.at("sig").get<std::string>();
    // base64url with its padding: 64 bytes are 88 characters ending in "=".
    EXPECT_EQ(sig.size(), 88u);
    EXPECT_EQ(sig.back(), '=');
    EXPECT_EQ(sig.find_first_of("+/"), std::string::npos);
    const QByteArray signature = QByteArray::fromBase64(QByteArray::fromStdString(sig), QByteArray::Base64UrlEncoding);
    // The signed bytes are the label followed directly by the body as canonical JSON, with no
    // separator. The canonical form makes the bytes independent of how the body was written, and
    // the label keeps an approval from passing as a signature for the automatic switch.
    const QByteArray message = QByteArray(label) + canonicalJsonBytes(arguments.at("body"));
    EXPECT_TRUE(verifiedByBotan(company().ownerApprover.certificate.key, message, signature));
}

TEST(UpdatesCardRules, QuietHoursMoveToThisDevicesClock)
{
    struct Case {
        int minutes;
        int headOffset;
        int deviceOffset;
        QString clock;
    };
    // The result is minutes less the Head's offset plus the device's, wrapped into one day. So 120
    // with offsets 0 and 420 gives 540, or 09.00; 120 with 420 and 0 gives -300, wrapped to 1140,
    // or 19.00; and 1439 plus 1 gives 1440, which wraps to 0.
    const std::vector<Case> cases = {
        {120, 0, 420, "09.00"},
        {300, 0, 420, "12.00"},
        {120, 420, 0, "19.00"}, // back over midnight
        {30, 60, 0, "23.30"},
        {1439, 0, 1, "00.00"},
        {0, 0, 0, "00.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clockText(shiftQuiet(c.minutes, c.headOffset, c.deviceOffset)), c.clock) << c.minutes;

    // This is a plain TEST without the language fixture, so it sets the app language itself. A
    // default QuietHours must come out like 120 to 300 at offset 0: 540 and 720 minutes on a
    // device at 420.
    setAppLanguage(Language::english);
    EXPECT_EQ(quietLine(QuietHours{}, 420), QStringLiteral("Installs 09.00\u201312.00"));
    setAppLanguage(Language::indonesian);
    EXPECT_EQ(quietLine(QuietHours{}, 420), QStringLiteral("Dipasang pukul 09.00\u201312.00"));
}

// Holds the rig and the card under test. The constructor argument goes on to the rig, so that a
// derived fixture can run without the approval key.
class UpdatesCardTest : public testing::InBothLanguages {
protected:
    explicit UpdatesCardTest(bool approvalKey = true) : rig(approvalKey) {}

    // The card as this device sees it, once it has read the status.
    UpdatesCard *open(const DeviceCertificate &certificate = company().owner.certificate())
    {
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. The title is awaited since it shows even when the Head doesn't update itself,
        // where most other widgets are absent.
        EXPECT_TRUE(rig.controllerReady());
        card_ = rig.place(new UpdatesCard(rig.rig.link, certificate));
        EXPECT_TRUE(spinUntil([&] { return shownOne(card_, "updatesTitle") != nullptr; }));
        return card_;
    }

    void click(const QString &name)
    {
        // The widget has to be shown and enabled: Qt drops mouse clicks on a disabled one, and the
        // test would fail much later for no visible reason.
        auto *widget = shownOne<QAbstractButton>(card_, name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        ASSERT_TRUE(widget->isEnabled()) << name.toStdString();
        // A switch is pressed on its box or its text, not in the empty room beside them.
        if (qobject_cast<QCheckBox *>(widget))
            widget->click();
        else
            QTest::mouseClick(widget, Qt::LeftButton);
    }

    // Waits until the command of name has been answered and the card has read the status again.
    void settle(const QString &name, std::size_t count = 1)
    {
        // count is the total since the start of the test, not the number of new calls, so a second
        // approval is awaited with 2. The card's own error goes into the failure message.
        ASSERT_TRUE(spinUntil([&] { return rig.admin.count(name) == count && !card_->busy(); }))
            << name.toStdString() << ": " << card_->error().value_or("no error").toStdString();
        // The status may have been read again before the wait above ended, so the search starts at
        // the last entry already received instead of after it. The index can't go below zero, as
        // the command itself has been received.
        const std::size_t commandAt = rig.admin.received.size();
        ASSERT_TRUE(spinUntil([&] {
            for (std::size_t i = commandAt - 1; i < rig.admin.received.size(); ++i) {
                if (rig.admin.received[i].name == "update.status")
                    return true;
            }
            return false;
        }));
        // The condition is never true, so this just runs the event loop for 50 ms, time for the
        // answer to the status read to reach the widgets.
        testing::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    // Lets the event loop run, for steps that must not happen.
    static void idle() { testing::spinUntil([] { return false; }, std::chrono::milliseconds(150)); }

    // One release with the uneven entries a card has to cope with: staff-b1, pos-4 and pos-5 have
    // no name, and pos-5 has no "needs" either. The two toSign bodies differ, so a test can tell
    // which one was signed.
    Json release()
    {
        return {
            {"id", "r-24"},
            {"version", "2.4.0"},
            {"notes", {{"id", "Perbaikan struk."}, {"en", "Receipt fixes."}}},
            {"waits", {"approval"}},
            {"blockedBy", Json::array({{{"device", "staff-b1"}}, {{"name", "Kasir 2"}, {"device", "staff-b2"}}})},
            {"cutOff",
             Json::array({{{"name", "Kasir 3"}, {"device", "pos-3"}, {"reason", "data"}, {"needs", "7"}},
                          {{"device", "pos-4"}, {"reason", "oldest"}, {"needs", "2.2.0"}},
                          {{"device", "pos-5"}, {"reason", "unknown"}}})},
            {"toSign", {{"release", "r-24"}, {"version", "2.4.0"}, {"company", "co-test"}, {"at", 1741312800000}}},
            {"toSignLeavingBehind", {{"release", "r-24"}, {"leave", {"pos-3", "pos-4", "pos-5"}}}},
        };
    }

    HeadRig rig;
    // Null until open() has run.
    UpdatesCard *card_ = nullptr;
};

TEST_P(UpdatesCardTest, ShowsTheReleaseAndWhatItWaitsFor)
{
    // Built on a copy, so the second half of the test can change the same release and hand it over
    // again.
    Json offered = release();
    offered["downloading"] = {{"received", 512}, {"size", 2048}};
    offered["terms"] = {{"company", true}, {"person", true}};
    rig.admin.updates["release"] = offered;
    rig.admin.updates["last"] = "backup";
    rig.admin.updates["quiet"] = {{"from", 120}, {"to", 300}, {"offset", 0}};
    open();

    EXPECT_EQ(shownTexts(card_, "updatesTitle"), QStringList{say("Pembaruan aplikasi", "App updates")});
    EXPECT_EQ(shownTexts(card_, "updatesVersion"), QStringList{say("Kepala toko versi 2.3.0", "Head version 2.3.0")});
    EXPECT_TRUE(shownTexts(card_, "updatesNotSelfUpdating").isEmpty());
    EXPECT_TRUE(shownTexts(card_, "updatesNoApprovalKey").isEmpty());
    EXPECT_EQ(shownOne<QCheckBox>(card_, "updatesAutomatic")->text(), say("Perbarui otomatis", "Update automatically"));
    EXPECT_EQ(shownTexts(card_, "updatesReleaseTitle"), QStringList{say("Versi 2.4.0 tersedia", "Version 2.4.0 available")});
    EXPECT_EQ(shownTexts(card_, "updatesReleaseLines"),
              QStringList{say("Perbaikan struk.\nMenunggu persetujuan pemilik.",
                              "Receipt fixes.\nWaiting for the owner's approval.")});
    // 512 of 2048 bytes is 25%, on the bar and in the text below it.
    EXPECT_EQ(shownOne<QProgressBar>(card_, "updatesProgress")->value(), 25);
    EXPECT_EQ(shownTexts(card_, "updatesDownloading"), QStringList{say("Mengunduh 25%", "Downloading 25%")});
    // Without a name the device id stands in, so the first entry reads "Device staff-b1" and the
    // second "Kasir 2".
    EXPECT_EQ(shownTexts(card_, "updatesBlocked"),
              (QStringList{say("Shift terbuka di Perangkat staff-b1", "Shift open on Device staff-b1"),
                           say("Shift terbuka di Kasir 2", "Shift open on Kasir 2")}));
    EXPECT_EQ(shownTexts(card_, "updatesCutOffHeading"), QStringList{say("Perbarui dulu", "Update first")});
    // Title and subtitle are joined into one string per row, so a single comparison covers the
    // texts, their pairing and their order. The three reasons "data", "oldest" and "unknown" give
    // three different subtitles.
    QStringList cutOff;
    for (ListRow *row : shown<ListRow>(card_, "updatesCutOff"))
        cutOff.append(row->titleLabel()->text() + " | " + row->subtitleLabel()->text());
    EXPECT_EQ(cutOff, (QStringList{say("Kasir 3 | perlu versi data 7", "Kasir 3 | needs data version 7"),
                                   say("Perangkat pos-4 | perlu versi 2.2.0 atau lebih baru",
                                       "Device pos-4 | needs version 2.2.0 or later"),
                                   say("Perangkat pos-5 | belum memberi tahu versinya",
                                       "Device pos-5 | hasn't reported its version yet")}));
    EXPECT_EQ(shownOne<ListRow>(card_, "updatesTerms-company")->titleLabel()->text(),
              say("Syarat Layanan perusahaan", "Company terms of service"));
    EXPECT_EQ(shownOne<ListRow>(card_, "updatesTerms-person")->titleLabel()->text(), say("Syarat pengguna", "User terms"));
    EXPECT_EQ(shownOne<AppButton>(card_, "updatesApprove")->label(), say("Setujui & pasang", "Approve & install"));
    // The 3 matches the devices in the release's cutOff list.
    EXPECT_EQ(shownOne<AppButton>(card_, "updatesApproveLeaving")->label(),
              say("Setujui, tinggalkan 3 perangkat", "Approve, leave 3 behind"));
    EXPECT_EQ(shownOne<AppButton>(card_, "updatesSkip")->label(), say("Lewati", "Skip"));
    // The release is neither approved nor staged yet, so there is nothing to install now.
    EXPECT_EQ(shown(card_, "updatesInstallNow").size(), 0);
    EXPECT_EQ(shownTexts(card_, "updatesLast"),
              QStringList{say("Cadangan gagal ditulis, jadi pembaruan belum dipasang.",
                              "Couldn't write the backup, so the update wasn't installed.")});
    EXPECT_EQ(shownOne<AppButton>(card_, "updatesCheck")->label(), say("Periksa pembaruan", "Check for updates"));

    // A download of nothing yet shows no bar; a failed release hides the last outcome.
    offered["downloading"] = {{"received", 0}, {"size", 0}};
    // "waits" still holds "approval", yet the line must tell of the failure: a failed install
    // comes before the reason for waiting.
    offered["failed"] = true;
    offered["approved"] = true;
    offered["staged"] = true;
    offered["due"] = true;
    rig.admin.updates["release"] = offered;
    rig.notify({"update"});
    // The bar going away is the sign that the new status is on screen. The checks after it would
    // otherwise read the old widgets.
    ASSERT_TRUE(spinUntil([&] { return shown(card_, "updatesProgress").isEmpty(); }));
    EXPECT_TRUE(shownTexts(card_, "updatesLast").isEmpty());
    EXPECT_EQ(shownTexts(card_, "updatesReleaseLines"),
              QStringList{say("Perbaikan struk.\nPemasangan gagal.", "Receipt fixes.\nThe install failed.")});
    EXPECT_EQ(shownOne<AppButton>(card_, "updatesInstallNow")->label(), say("Pasang sekarang", "Install now"));
    EXPECT_EQ(shown(card_, "updatesApprove").size(), 0);

    click("updatesInstallNow");
    settle("update.installNow");
    // Skipping comes last because the release leaves the card afterwards, and the install button
    // with it.
    click("updatesSkip");
    settle("update.refuse");
    EXPECT_EQ(rig.admin.argumentsOf("update.installNow"), (std::vector<Json>{Json{{"release", "r-24"}}}));
    EXPECT_EQ(rig.admin.argumentsOf("update.refuse"), (std::vector<Json>{Json{{"release", "r-24"}}}));
    ASSERT_TRUE(spinUntil([&] { return shown(card_, "updatesReleaseTitle").isEmpty(); }));
}

// Calls whyWaiting directly with small releases, to settle which reason wins when several hold.
TEST_P(UpdatesCardTest, WhyARelease)
{
    const QuietHours quiet{120, 300, std::chrono::minutes(0)};
    // Made in local time and sent as UTC, so the text expected below is 5/3 02.00 in whatever time
    // zone the test runs.
    const QDateTime localHoldEnd(QDate(2025, 3, 5), QTime(2, 0));
    const std::string holdEnds = localHoldEnd.toUTC().toString(Qt::ISODate).toStdString();
    struct Case {
        Json release;
        QString why;
    };
    // "ready" goes before "failed", and "failed" before "waits". With an empty "waits" the line is
    // blank unless the release is due, and of "blocked" and "approval" the first is told. A
    // holdEnds that isn't a string leaves the time blank instead of throwing.
    const std::vector<Case> cases = {
        {{{"ready", true}, {"failed", true}, {"waits", {"approval"}}},
         say("Siap dipasang di PC kepala toko: buka Kuvra Head di PC itu.",
             "Ready to install on the head's PC: open Kuvra Head on that PC.")},
        {{{"failed", true}, {"waits", {"approval"}}}, say("Pemasangan gagal.", "The install failed.")},
        {{{"waits", Json::array()}, {"due", true}}, say("Sedang dipasang.", "Installing.")},
        {{{"waits", Json::array()}}, ""},
        {Json::object(), ""}, // no "waits" at all
        {{{"waits", {"terms"}}},
         say("Membawa syarat baru: pemilik menyetujuinya sendiri.", "Brings new terms: the owner accepts them personally.")},
        {{{"waits", {"hold"}}, {"holdEnds", holdEnds}},
         say("Dipasang otomatis mulai 5/3 02.00.", "Installs automatically from 5/3 02.00.")},
        {{{"waits", {"hold"}}, {"holdEnds", 5}}, say("Dipasang otomatis mulai .", "Installs automatically from .")},
        {{{"waits", {"rollout"}}},
         say("Diluncurkan bertahap; giliran toko ini belum tiba.", "Rolling out in stages; this shop's turn hasn't come yet.")},
        {{{"waits", {"paused"}}}, say("Peluncurannya dihentikan sementara.", "The rollout is paused.")},
        {{{"waits", {"held"}}}, say("Pembaruan ditunda pemilik.", "The owner has put updates on hold.")},
        {{{"waits", {"blocked", "approval"}}}, say("Tertahan: shift masih terbuka.", "On hold: a shift is still open.")},
        {{{"waits", {"cutOff"}}},
         say("Tertahan: perangkat di bawah perlu diperbarui dulu.", "On hold: the devices below need updating first.")},
        {{{"waits", {"quiet"}}},
         say("Menunggu jam sepi. Dipasang pukul 09.00\u201312.00", "Waiting for quiet hours. Installs 09.00\u201312.00")},
    };
    // The device offset is passed in as 420, so the quiet hours 120 to 300 read 09.00 to 12.00
    // wherever the test runs.
    for (const Case &c : cases)
        EXPECT_EQ(whyWaiting(c.release, quiet, 420), c.why) << c.release.dump();
}

TEST_P(UpdatesCardTest, WithoutSelfUpdatesOnlyOneLineShows)
{
    // Replaces the whole status, so that nothing but the version is left in it.
    rig.admin.updates = {{"version", "2.3.0"}};
    open();
    EXPECT_EQ(shownTexts(card_, "updatesNotSelfUpdating"),
              QStringList{say("Kepala ini tidak memperbarui sendiri. Pasang versi baru dengan tangan, atau tarik image "
                              "barunya.",
                              "This head doesn't update itself. Install the new version by hand, or pull its new "
                              "image.")});
    EXPECT_TRUE(shown(card_, "updatesVersion").isEmpty());
    EXPECT_TRUE(shown(card_, "updatesAutomatic").isEmpty());
}

TEST_P(UpdatesCardTest, SomeoneElseSeesTheStateButNoControls)
{
    Json offered = release();
    offered["terms"] = {{"company", true}};
    rig.admin.updates["release"] = offered;
    // Gives the notice about the missing approval key, which is separate from this device's own
    // lack of rights.
    rig.admin.updates["ownerCanApprove"] = false;
    open(company().admin.certificate());
    EXPECT_EQ(shownTexts(card_, "updatesNoApprovalKey"),
              QStringList{say("Tidak ada yang dipasang sebelum HP pemilik punya kunci persetujuan.",
                              "Nothing is installed until the owner's phone has an approval key.")});
    // The switches stay visible but disabled, since their position is still news to someone who
    // can't change them. The buttons that would act are absent altogether.
    EXPECT_FALSE(shownOne<QCheckBox>(card_, "updatesAutomatic")->isEnabled());
    EXPECT_FALSE(shownOne<QCheckBox>(card_, "updatesPause")->isEnabled());
    EXPECT_TRUE(shown(card_, "updatesQuietEdit").isEmpty());
    for (const char *name : {"updatesApprove", "updatesApproveLeaving", "updatesSkip", "updatesInstallNow", "updatesCheck"})
        EXPECT_TRUE(shown(card_, name).isEmpty()) << name;
    // The quiet hours row remains for reading. Pressing it must not open the time picker, and as
    // nothing happens there is no event to wait for, hence the idle().
    EXPECT_EQ(shown<ListRow>(card_, "updatesQuiet").size(), 1);
    QTest::mouseClick(shownOne<ListRow>(card_, "updatesQuiet"), Qt::LeftButton);
    idle();
    EXPECT_TRUE(rig.times->asked.isEmpty());

    // Reading the terms is for everyone, in this app's language.
    click("updatesRead-company");
    QDialog *dialog = nullptr;
    // The assignment inside the condition keeps the dialog that ended the wait.
    ASSERT_TRUE(spinUntil([&] { return (dialog = shownOne<QDialog>(rig.window.get(), "updatesTermsDialog")) != nullptr; }));
    EXPECT_EQ(rig.admin.argumentsOf("update.terms"),
              (std::vector<Json>{Json{{"document", "company"}, {"language", english() ? "en" : "id"}}}));
    auto *text = dialog->findChild<TermsText *>("updatesTermsText");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->blocks().size(), 2u);
    // Not wrapped in say(): the text is the same in both runs, and the language asked for is
    // checked through the arguments above.
    EXPECT_EQ(text->blocks().back().text, "Perusahaan menyetujui syarat ini.");
    EXPECT_EQ(shownOne<AppButton>(dialog, "updatesTermsClose")->label(), say("Tutup", "Close"));
    QTest::mouseClick(shownOne<AppButton>(dialog, "updatesTermsClose"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !shownOne<QDialog>(rig.window.get(), "updatesTermsDialog"); }));
}

TEST_P(UpdatesCardTest, ApprovalsAndTheAutomaticSwitchAreSignedWithTheOwnersKey)
{
    // With terms in the release the card asks before it signs, which gives this test a question to
    // cancel and then to confirm.
    Json offered = release();
    offered["terms"] = {{"company", true}};
    rig.admin.updates["release"] = offered;
    open();

    // Cancelling the terms question signs and sends nothing.
    click("updatesApprove");
    AppDialog *question = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (question = shownOne<AppDialog>(rig.window.get(), QString())) != nullptr; }));
    EXPECT_EQ(question->confirmButton()->label(), say("Setujui & pasang", "Approve & install"));
    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    // Time for a prompt or a command to turn up if the cancelled question had let one through.
    idle();
    EXPECT_TRUE(rig.keys->prompts().isEmpty());
    EXPECT_EQ(rig.admin.count("update.approve"), 0u);

    // Agreeing signs the release's own body.
    click("updatesApprove");
    // The first question was cancelled, so the pointer is fetched again for the new one.
    ASSERT_TRUE(spinUntil([&] { return (question = shownOne<AppDialog>(rig.window.get(), QString())) != nullptr; }));
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    settle("update.approve");
    // One call in all, which also shows that the cancelled attempt added none.
    ASSERT_EQ(rig.admin.argumentsOf("update.approve").size(), 1u);
    const Json approval = rig.admin.argumentsOf("update.approve").front();
    // The body has to go back just as the Head offered it, because the signature covers exactly
    // that content.
    EXPECT_EQ(approval.at("body"), offered.at("toSign"));
    expectSignedBy(approval, "kuvra-update-v1 approve");
    EXPECT_EQ(rig.keys->prompts(), QStringList{say("Setujui pembaruan ke versi 2.4.0", "Approve the update to version 2.4.0")});
    EXPECT_FALSE(card_->error()) << card_->error()->toStdString();

    // Leaving devices behind signs the other body.
    offered.erase("terms");
    rig.admin.updates["release"] = offered;
    rig.notify({"update"});
    // Until the card has dropped the terms, pressing the button could still bring up the question,
    // and settle() would wait for a command that isn't sent.
    ASSERT_TRUE(spinUntil([&] { return shown(card_, "updatesTermsHeading").isEmpty(); }));
    click("updatesApproveLeaving");
    settle("update.approve", 2);
    // The newest call, as the first approval is still in the list.
    const Json leaving = rig.admin.argumentsOf("update.approve").back();
    EXPECT_EQ(leaving.at("body"), offered.at("toSignLeavingBehind"));
    expectSignedBy(leaving, "kuvra-update-v1 approve");

    // Switching on is signed; switching off is not.
    click("updatesAutomatic");
    settle("update.setAutomatic");
    const Json on = rig.admin.argumentsOf("update.setAutomatic").front();
    EXPECT_EQ(on.at("on"), true);
    // Compared with automaticToSign, a body of its own beside the release's two. It is signed
    // under a different label as well.
    EXPECT_EQ(on.at("body"), rig.admin.updates.at("automaticToSign"));
    expectSignedBy(on, "kuvra-update-v1 automatic");
    EXPECT_EQ(rig.keys->prompts().back(), say("Nyalakan pembaruan otomatis", "Turn on automatic updates"));
    // The second press has to start from a box that is on, otherwise it would ask for on again.
    ASSERT_TRUE(spinUntil([&] { return shownOne<QCheckBox>(card_, "updatesAutomatic")->isChecked(); }));
    // Taken before switching off, to show that no further prompt appears.
    const qsizetype prompts = rig.keys->prompts().size();
    click("updatesAutomatic");
    settle("update.setAutomatic", 2);
    // Compared as a whole object, so an added "body" or "sig" would fail here.
    EXPECT_EQ(rig.admin.argumentsOf("update.setAutomatic").back(), (Json{{"on", false}}));
    EXPECT_EQ(rig.keys->prompts().size(), prompts);

    click("updatesPause");
    settle("update.pause");
    EXPECT_EQ(rig.admin.argumentsOf("update.pause"), (std::vector<Json>{Json{{"on", true}}}));
    // Calls with cmd set have a signature of their own, apart from the "sig" inside the arguments,
    // and it has to be valid for the unsigned switches too.
    for (const auto &call : rig.rig.calls) {
        if (call.cmd) {
            EXPECT_TRUE(call.signatureValid) << call.name.toStdString();
        }
    }
}

TEST_P(UpdatesCardTest, WhatCannotBeSignedShowsWhyAndSendsNothing)
{
    Json offered = release();
    // Without these bodies the card has nothing it could sign, although the buttons are still
    // there to press.
    offered.erase("toSignLeavingBehind");
    offered.erase("toSign");
    rig.admin.updates["release"] = offered;
    rig.admin.updates.erase("automaticToSign");
    open();

    // Nothing to sign.
    click("updatesApprove");
    ASSERT_TRUE(spinUntil([&] { return card_->error().has_value(); }));
    EXPECT_TRUE(card_->error()->startsWith(say("Gagal: FormatError: ", "Failed: FormatError: ")))
        << card_->error()->toStdString();
    // error() and the visible line are checked separately, as the widgets may follow a moment
    // later.
    ASSERT_TRUE(spinUntil([&] { return shownTexts(card_, "updatesError") == QStringList{*card_->error()}; }));
    click("updatesAutomatic");
    // The same kind of error is already showing, so there is no change to wait for. The counts
    // further down confirm that neither press sent a command.
    idle();
    EXPECT_TRUE(card_->error()->startsWith(say("Gagal: FormatError: ", "Failed: FormatError: ")));

    // A presence check the person cancels.
    rig.admin.updates["release"] = release();
    rig.notify({"update"});
    // This button shows that the full release, with toSignLeavingBehind back in it, has reached
    // the card before approval is pressed.
    ASSERT_TRUE(spinUntil([&] { return shownOne(card_, "updatesApproveLeaving") != nullptr; }));
    rig.keys->setPresenceRefused(true);
    click("updatesApprove");
    // The attempts with nothing to sign never got as far as a prompt, so this one is the first.
    ASSERT_TRUE(spinUntil([&] { return rig.keys->prompts().size() == 1; }));
    ASSERT_TRUE(spinUntil([&] {
        return shownTexts(card_, "updatesError")
               == QStringList{say("Gagal: DeviceKeyCancelled: The user cancelled", "Failed: DeviceKeyCancelled: The user cancelled")};
    }));
    EXPECT_EQ(rig.admin.count("update.approve"), 0u);
    EXPECT_EQ(rig.admin.count("update.setAutomatic"), 0u);

    // A refused command shows the Head's message, then the status is read again.
    rig.admin.refuseNext("update.check", "failed", "The release list is unreachable");
    // Counted before the press, so that the wait needs a read that comes after the refusal. The
    // message must still stand once that read is done.
    const std::size_t reads = rig.admin.count("update.status");
    click("updatesCheck");
    ASSERT_TRUE(spinUntil([&] { return rig.admin.count("update.status") > reads && !card_->busy(); }));
    ASSERT_TRUE(spinUntil([&] {
        return shownTexts(card_, "updatesError")
               == QStringList{say("Gagal: The release list is unreachable", "Failed: The release list is unreachable")};
    }));
}

TEST_P(UpdatesCardTest, WhileACommandRunsTheControlsWait)
{
    rig.admin.updates["release"] = release();
    // Set before the press, so the command is kept unanswered in held and the card stays busy for
    // as long as the checks need.
    rig.admin.holding.insert("update.check");
    open();
    click("updatesCheck");
    ASSERT_TRUE(spinUntil([&] { return rig.admin.held.size() == 1 && card_->busy(); }));
    // The install button is left out because this release doesn't show it. A missing control fails
    // the null check instead of crashing the test.
    for (const char *name : {"updatesAutomatic", "updatesPause", "updatesApprove", "updatesApproveLeaving",
                             "updatesSkip", "updatesCheck"}) {
        auto *control = shownOne<QAbstractButton>(card_, name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
    // The row is not a button that can be tested for being disabled, so it is pressed and the
    // picker must stay closed.
    QTest::mouseClick(shownOne<ListRow>(card_, "updatesQuiet"), Qt::LeftButton);
    idle();
    EXPECT_TRUE(rig.times->asked.isEmpty());

    const std::size_t reads = rig.admin.count("update.status");
    // Answers the held command by hand. After that exactly one more status read is expected, and
    // the controls come back without an error.
    rig.release(rig.admin.held.front(), testing::CallAnswer::withResult(Json::object()));
    ASSERT_TRUE(spinUntil([&] { return !card_->busy() && rig.admin.count("update.status") == reads + 1; }));
    ASSERT_TRUE(spinUntil([&] { return shownOne<QAbstractButton>(card_, "updatesCheck")->isEnabled(); }));
    EXPECT_FALSE(card_->error());
}

// A fixture of its own, since the approval key is decided in the constructor, before a test body
// runs.
class UpdatesCardWithoutKeyTest : public UpdatesCardTest {
protected:
    UpdatesCardWithoutKeyTest() : UpdatesCardTest(false) {}
};

TEST_P(UpdatesCardWithoutKeyTest, APhoneWithoutTheApprovalKeySignsNothing)
{
    rig.admin.updates["release"] = release();
    open();
    // The owner's certificate still gives an enabled button, and the release has no terms to ask
    // about. The press therefore goes straight to the missing key.
    click("updatesApprove");
    ASSERT_TRUE(spinUntil([&] { return shownOne(card_, "updatesError") != nullptr; }));
    EXPECT_EQ(shownTexts(card_, "updatesError"),
              QStringList{say("HP ini tidak punya kunci persetujuan pemilik.",
                              "This phone doesn't have the owner's approval key.")});
    idle();
    EXPECT_TRUE(rig.keys->prompts().isEmpty());
    EXPECT_EQ(rig.admin.count("update.approve"), 0u);
}

TEST_P(UpdatesCardTest, QuietHoursAreSentOnlyWhenBothEndsArePicked)
{
    open();
    // The device offset in minutes, taken from the machine, so the expected times have to be
    // worked out rather than written down.
    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
    EXPECT_TRUE(shownOne(card_, "updatesQuietEdit"));
    // The rig's quiet hours are 120 to 300 on a Head at offset 420. On a device at offset 0 the
    // start is 120 - 420 = -300, wrapped to 1140, so the picker must open at 19:00.
    const auto shiftedTime = [&](int minutes) {
        const int shifted = shiftQuiet(minutes, 420, offset);
        return QTime(shifted / 60, shifted % 60);
    };

    // The first question gets a time and the second is given up.
    rig.times->answers = {QTime(21, 0), std::nullopt};
    QTest::mouseClick(shownOne<ListRow>(card_, "updatesQuiet"), Qt::LeftButton);
    // Both questions must have been put before it means anything that no command was sent.
    ASSERT_TRUE(spinUntil([&] { return rig.times->asked.size() == 2; }));
    idle();
    EXPECT_EQ(rig.admin.count("update.setQuietHours"), 0u);
    EXPECT_EQ(rig.times->asked.at(0).initial, shiftedTime(120));
    EXPECT_EQ(rig.times->asked.at(0).help, say("Mulai jam sepi", "Quiet hours start"));
    EXPECT_EQ(rig.times->asked.at(1).initial, shiftedTime(300));
    EXPECT_EQ(rig.times->asked.at(1).help, say("Akhir jam sepi", "Quiet hours end"));

    rig.times->answers = {QTime(21, 0), QTime(23, 30)};
    QTest::mouseClick(shownOne<ListRow>(card_, "updatesQuiet"), Qt::LeftButton);
    settle("update.setQuietHours");
    // 21:00 is 1260 minutes and 23:30 is 1410. They go out as picked, together with this device's
    // offset, and are not converted to the Head's clock.
    EXPECT_EQ(rig.admin.argumentsOf("update.setQuietHours"),
              (std::vector<Json>{Json{{"from", 1260}, {"to", 1410}, {"offset", offset}}}));
    // The Head now keeps them on this device's clock.
    ASSERT_TRUE(spinUntil([&] {
        // Only the end of the title is compared, as the words before the times depend on the
        // language. The row may be missing for a moment, which counts as not yet.
        const auto *row = shownOne<ListRow>(card_, "updatesQuiet");
        return row && row->titleLabel()->text().endsWith(QStringLiteral("21.00\u201323.30"));
    }));
}

KUVRA_BOTH_LANGUAGES(UpdatesCardTest);
// The fixture without the key is a test suite of its own, so it needs its own instantiation; the
// one for the base class doesn't cover it.
KUVRA_BOTH_LANGUAGES(UpdatesCardWithoutKeyTest);

} // namespace
} // namespace kuvra
