/*
 * Drives the page for managing a Head against a simulated one: what it shows for a given status
 * and device list, which controls each role gets, what every press sends, and how answers,
 * refusals, lost connections and malformed replies end. A test edits the status and devices in
 * rig.admin, opens the page, presses controls by object name and compares rig.admin's log of
 * received calls with the texts shown. The edits come before open() or a reload, since the page
 * shows what its last load read. Most tests rely on press() to wait until the page is idle with
 * its list shown again.
 */
#include "kuvra_people/ui/head_page.h"
#include "kuvra_people/ui/phone_backup_copy.h"
#include "kuvra_people/ui/updates_card.h"

#include "head_rig.h"

#include "sync/join_link.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/qr_view.h"
#include "ui/molecules/app_field.h"
#include "ui/section/section_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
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

// Runs each test once per language; say() takes the Indonesian text first and the English second
// and picks the one that applies. GoogleTest builds a new fixture for each run, so changes to
// rig.admin do not carry over between tests, only between the rounds of a loop inside one.
class HeadPageTest : public testing::InBothLanguages {
protected:
    HeadRig rig;

    // The page as this device sees it, once its load has ended one way or the other.
    HeadPage *open(const DeviceCertificate &certificate = company().owner.certificate())
    {
        // May be called more than once in a test. Each call places a new page, which becomes the
        // one that press() and the row helpers look at.
        page_ = rig.place(new HeadPage(rig.rig.link, certificate));
        EXPECT_TRUE(spinUntil([&] { return shownOne(page_, "headList") || shownOne(page_, "headError"); }));
        return page_;
    }

    // Runs the control named name and waits until the page is idle and loaded or refused again.
    void press(const QString &name, std::size_t index = 0)
    {
        // Only shown controls are counted, so index is a position among the visible ones with that
        // name, starting at zero.
        const QList<QAbstractButton *> buttons = shown<QAbstractButton>(page_, name);
        ASSERT_GT(buttons.size(), qsizetype(index)) << name.toStdString();
        QTest::mouseClick(buttons.at(qsizetype(index)), Qt::LeftButton);
        // Waits for the list, not for headError, so press() suits commands after which the page
        // still has its content: answered ones, which reload, and refused ones, which keep the old
        // list.
        ASSERT_TRUE(spinUntil([&] { return !page_->busy() && shownOne(page_, "headList"); }));
    }

    QStringList rowTitles(const QString &name) const
    {
        QStringList titles;
        for (ListRow *row : shown<ListRow>(page_, name))
            titles.append(row->titleLabel()->text());
        return titles;
    }

    QStringList rowSubtitles(const QString &name) const
    {
        QStringList subtitles;
        for (ListRow *row : shown<ListRow>(page_, name))
            subtitles.append(row->subtitleLabel()->text());
        return subtitles;
    }

    // Collects the labels of shown buttons whose object name starts with prefix. "headCopy", for
    // example, takes in both headCopyCode and headCopyLink, which lets a test check at once which
    // buttons are there and in what order.
    QStringList buttonLabels(const QString &prefix) const
    {
        QStringList found;
        for (AppButton *button : shown<AppButton>(page_, QString())) {
            if (button->objectName().startsWith(prefix))
                found.append(button->label());
        }
        return found;
    }

    // Set by open(). Tests that go through several cases delete the page at the end of each round,
    // after which the pointer must not be used until open() has set it again.
    HeadPage *page_ = nullptr;
};

TEST_P(HeadPageTest, ShowsTheHeadItsWarningsDevicesBackupsAndRelay)
{
    // The two checks warn on opposite values: runsAsRoot when it is true, dataEncrypted when it is
    // false.
    rig.admin.status["checks"] = {{"runsAsRoot", true}, {"dataEncrypted", false}};
    rig.admin.status["pending"] = Json::array({{{"id", "ch-1"}}});
    // A revoked device whose last-seen value is only a year and a month; the row is expected to
    // show "2024-12" just as it came.
    rig.admin.devices.push_back({{"id", "owner-old"}, {"role", "owner"}, {"revoked", true}, {"lastSeen", "2024-12"}});
    open();

    EXPECT_EQ(shownTexts(page_, "headTitle"), QStringList{say("Kepala toko", "Head")});
    EXPECT_EQ(shownTexts(page_, "headCompany"), QStringList{"Toko Test"});
    EXPECT_EQ(shownTexts(page_, "headKind"), QStringList{say("Kepala toko pusat", "HQ head")});
    // A missing check warns of nothing.
    EXPECT_EQ(rowTitles("headWarning"),
              (QStringList{say("Kepala berjalan sebagai root. Jalankan dengan pengguna layanannya sendiri.",
                               "The head runs as root. Run it as its own service user."),
                           say("Data kepala tidak di volume terenkripsi.",
                               "The head's data isn't on an encrypted volume.")}));
    EXPECT_EQ(shownTexts(page_, "headPending"),
              QStringList{say("Ada perubahan yang menunggu persetujuan pemilik.",
                              "Some changes are waiting for the owner's approval.")});
    EXPECT_TRUE(shownTexts(page_, "headMessage").isEmpty());

    EXPECT_EQ(rowTitles("headDevice"), (QStringList{"owner-1", "admin-1", "staff-b1", "owner-old"}));
    // A subtitle joins the parts that apply with a middle dot: role, revoked, last seen. The admin
    // and the staff device have only a role to show, so no dot appears.
    EXPECT_EQ(rowSubtitles("headDevice"),
              (QStringList{say("owner · terakhir 2025-03-07 14:05", "owner · last seen 2025-03-07 14:05"), "admin",
                           "staff", say("owner · dicabut · terakhir 2024-12", "owner · revoked · last seen 2024-12")}));
    // Revoked devices cannot be revoked again.
    EXPECT_EQ(shown<AppIconButton>(page_, "headRevoke").size(), 3);
    EXPECT_EQ(shown<AppIconButton>(page_, "headRevoke").front()->toolTip(), say("Cabut", "Revoke"));

    EXPECT_EQ(shownTexts(page_, "headLastBackup"), QStringList{say("Kepala toko belum menulis cadangan ke folder.",
                                                               "The head hasn't written a backup to a folder yet.")});
    EXPECT_EQ(rowSubtitles("headRelay"), QStringList{say("Tidak ada", "None")});

    // Revoking reloads and shows the device revoked.
    press("headRevoke", 2);
    // Index 2 is the third revoke button. The first three rows are not revoked and have one each,
    // so it belongs to staff-b1.
    EXPECT_EQ(rig.admin.argumentsOf("head.revokeDevice"), (std::vector<Json>{Json{{"device", "staff-b1"}}}));
    EXPECT_EQ(rowSubtitles("headDevice").at(2), say("staff · dicabut", "staff · revoked"));
    EXPECT_EQ(shown<AppIconButton>(page_, "headRevoke").size(), 2);
}

// Which sections and rows each kind of Head and device get.
struct Reach {
    const char *label;
    bool hq;
    bool ownerDevice;
    // Whether the Head's status says that a move has been announced.
    bool moving;
    QStringList offers;   // object names of the enrolment buttons
    bool updates;
    bool copy;
    QStringList security; // object names of the security rows
    QStringList lost;     // devices offered as lost phones
};

TEST_P(HeadPageTest, EachHeadAndRoleSeesWhatItMayDo)
{
    // A branch head offers till codes only; the HQ head adds the codes for branch heads after
    // them. The lists are compared in order, so the order of the buttons matters too.
    const QStringList tills{"headOffer-till-b1", "headOffer-till-b2"};
    const QStringList all = tills + QStringList{"headOffer-head-b1", "headOffer-head-b2"};
    const std::vector<Reach> cases = {
        {"owner on the HQ head", true, true, false, all, true, true,
         {"headNextSecret", "headEndSecret", "headAnnounceMove", "headNewOwnerPhone", "headLostPhone"},
         {"owner-2"}},
        {"owner on the HQ head during a move", true, true, true, all, true, true,
         {"headNextSecret", "headEndSecret", "headMoveNow", "headNewOwnerPhone", "headLostPhone"},
         {"owner-2"}},
        {"admin on the HQ head", true, false, false, all, true, false, {"headNextSecret", "headEndSecret"}, {}},
        {"owner on a branch head", false, true, false, tills, false, false, {}, {}},
    };
    for (const Reach &c : cases) {
        SCOPED_TRACE(c.label);
        rig.admin.status["hq"] = c.hq;
        // All rounds share one rig.admin, so a move set by an earlier case has to be taken out
        // before the next page loads.
        rig.admin.status.erase("moving");
        // The key being there is what counts, even with a null value: the page then offers
        // headMoveNow in place of headAnnounceMove.
        if (c.moving)
            rig.admin.status["moving"] = nullptr;
        // Another owner's phone, and a revoked one, beside this owner's own device.
        rig.admin.devices = Json::array({
            {{"id", "owner-1"}, {"role", "owner"}, {"revoked", false}},
            {{"id", "owner-2"}, {"role", "owner"}, {"revoked", false}},
            {{"id", "owner-3"}, {"role", "owner"}, {"revoked", true}},
            {{"id", "admin-1"}, {"role", "admin"}},
        });
        // The role comes from the certificate given to the page, while the list of devices comes
        // from the Head. Both have to vary to cover the cases.
        open(c.ownerDevice ? company().owner.certificate() : company().admin.certificate());

        QStringList offers;
        for (AppButton *button : shown<AppButton>(page_, QString())) {
            if (button->objectName().startsWith("headOffer-"))
                offers.append(button->objectName());
        }
        EXPECT_EQ(offers, c.offers);
        EXPECT_EQ(shown<UpdatesCard>(page_, "updatesCard").size(), c.updates ? 1 : 0);
        EXPECT_EQ(shown<PhoneBackupCopy>(page_, "phoneBackupCopy").size(), c.copy ? 1 : 0);
        QStringList security;
        // Goes through all shown rows and keeps the security ones, so that a row offered to the
        // wrong role is caught as well as one that is absent.
        for (ListRow *row : shown<ListRow>(page_, QString())) {
            const QString name = row->objectName();
            if (name == "headNextSecret" || name == "headEndSecret" || name == "headAnnounceMove"
                || name == "headMoveNow" || name == "headNewOwnerPhone" || name == "headLostPhone")
                security.append(name);
        }
        EXPECT_EQ(security, c.security);
        // The heading goes with its rows: without any security row it must not be shown either.
        EXPECT_EQ(shownTexts(page_, "headSecurityHeading").size(), c.security.isEmpty() ? 0 : 1);
        QStringList lost;
        // The device id is the third word of the title in both languages, as in "HP pemilik
        // owner-2 hilang" and "Owner's phone owner-2 is lost". Only owner-2 qualifies: owner-1 is
        // this device, owner-3 is revoked and admin-1 is not an owner.
        for (const QString &title : rowTitles("headLostPhone"))
            lost.append(title.section(' ', 2, 2));
        EXPECT_EQ(lost, c.lost);
        delete page_;
    }
}

TEST_P(HeadPageTest, SecurityRowsSendTheirCommands)
{
    // A lost-phone row needs a second owner, because the page does not offer the device it runs
    // on.
    rig.admin.devices.push_back({{"id", "owner-2"}, {"role", "owner"}});
    open();
    EXPECT_EQ(buttonLabels("headOffer-"),
              (QStringList{say("Kasir Bandung", "Till for Bandung"), say("Kasir Cirebon", "Till for Cirebon"),
                           say("Kepala cabang Bandung", "Branch head for Bandung"),
                           say("Kepala cabang Cirebon", "Branch head for Cirebon")}));
    EXPECT_EQ(rowTitles("headLostPhone"), QStringList{say("HP pemilik owner-2 hilang", "Owner's phone owner-2 is lost")});
    EXPECT_EQ(rowSubtitles("headLostPhone"),
              QStringList{say("Kodenya ditandatangani dengan lembar pemulihan di perangkat pemilik sendiri (Tanda "
                              "tangan untuk kepala server).",
                              "The code is signed with the recovery sheets on the owner's own device (Sign for a "
                              "server head).")});

    // The order of the presses is the order expected in sent below. headAnnounceMove has to come
    // before headMoveNow, whose row appears only once the reload has read the announced move.
    press("headNextSecret");
    press("headEndSecret");
    press("headNewOwnerPhone");
    press("headLostPhone");
    press("headAnnounceMove");
    // The Head now says a move is announced.
    press("headMoveNow");
    // The log also holds the reads made by each load. Only commands carry a cmd, so filtering on
    // it leaves the six presses.
    std::vector<std::pair<QString, Json>> sent;
    for (const auto &call : rig.admin.received) {
        if (call.cmd)
            sent.emplace_back(call.name, call.arguments);
    }
    // Three of the rows share head.rootJob and differ in kind; the lost-phone one also lists the
    // device it is about.
    const std::vector<std::pair<QString, Json>> expected = {
        {"head.nextSecret", Json::object()},
        {"head.endSecret", Json::object()},
        {"head.rootJob", {{"kind", "owner"}}},
        {"head.rootJob", {{"kind", "recertify"}, {"lost", {"owner-2"}}}},
        {"head.announceMove", Json::object()},
        {"head.rootJob", {{"kind", "move"}}},
    };
    EXPECT_EQ(sent, expected);
    for (const auto &call : rig.rig.calls) {
        if (call.cmd) {
            EXPECT_TRUE(call.signatureValid) << call.name.toStdString();
        }
    }
}

// A command can be answered without having done its work: a backup that was not written still
// counts as an answer, so it sets its own message and reloads like the others.
TEST_P(HeadPageTest, AnAnswerSetsTheMessageAndReloads)
{
    struct Case {
        const char *command;
        bool written;
        QString message;
    };
    const std::vector<Case> cases = {
        {"headBackUpNow", false,
         say("Cadangan gagal ditulis. Periksa folder cadangan.", "Couldn't write the backup. Check the backup folder.")},
        {"headBackUpNow", true, say("Cadangan ditulis.", "Backup written.")},
        {"headNextSecret", true, say("Menunggu persetujuan pemilik di HP-nya.", "Waiting for the owner's approval on their phone.")},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        rig.admin.backupWritten = c.written;
        // Taken before the press, so that the counts below show exactly one reload. A load asks
        // for the status and the devices once each, which is why one number serves for both.
        const std::size_t loads = rig.admin.count("head.status");
        press(c.command);
        EXPECT_EQ(shownTexts(page_, "headMessage"), QStringList{c.message});
        EXPECT_EQ(rig.admin.count("head.status"), loads + 1);
        EXPECT_EQ(rig.admin.count("head.devices"), loads + 1);
    }
    // The page said at first that no backup had been written; this time comes from the status read
    // after the successful one.
    EXPECT_EQ(shownTexts(page_, "headLastBackup"),
              QStringList{say("Cadangan terakhir 2025-03-08 02:00", "Last backup 2025-03-08 02:00")});
}

TEST_P(HeadPageTest, ARefusalShowsItsTextAndLoadsNothing)
{
    struct Case {
        std::string code;
        std::string message;
        QString shown;
    };
    // The code "pending" has a text of the page's own in the chosen language, and the Head's
    // message is dropped. For "forbidden" the Head's message is shown unchanged in both languages.
    const std::vector<Case> cases = {
        {"pending", "Held for the owner", say("Perubahan ini sudah menunggu pemilik.", "This change is already waiting for the owner.")},
        {"forbidden", "Only the owner may do that", "Only the owner may do that"},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        rig.admin.refuseNext("head.backupNow", c.code, c.message);
        // A refused command changed nothing on the Head, so the count must be the same after the
        // press.
        const std::size_t loads = rig.admin.count("head.status");
        press("headBackUpNow");
        EXPECT_EQ(shownTexts(page_, "headMessage"), QStringList{c.shown});
        EXPECT_EQ(rig.admin.count("head.status"), loads);
    }
}

TEST_P(HeadPageTest, WhileACommandRunsNothingElseCanBeSent)
{
    // The Head keeps this answer back until release(), which holds the page in its busy state for
    // as long as the checks need.
    rig.admin.holding.insert("head.backupNow");
    open();
    QTest::mouseClick(shownOne<AppButton>(page_, "headBackUpNow"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return rig.admin.held.size() == 1 && page_->busy(); }));
    ASSERT_TRUE(spinUntil([&] { return shownOne<AppButton>(page_, "headBackUpNow") != nullptr; }));

    // Gathers the names of controls that are wrongly enabled instead of failing on the first, so
    // the failure message lists them all.
    QStringList enabled;
    for (QAbstractButton *control : shown<QAbstractButton>(page_, QString())) {
        const QString name = control->objectName();
        // Names the sending controls that this Head and device give rise to. There is no
        // lost-phone or move-now row here, as there is one owner and no announced move.
        const bool sends = name.startsWith("headOffer-") || name == "headRevoke" || name == "headBackUpNow"
                           || name == "headRelay" || name == "headNextSecret" || name == "headEndSecret"
                           || name == "headAnnounceMove" || name == "headNewOwnerPhone";
        if (sends && control->isEnabled())
            enabled.append(name);
    }
    EXPECT_TRUE(enabled.isEmpty()) << enabled.join(", ").toStdString();
    // Clicks two of the disabled controls as well, one that would send at once and one that would
    // open a prompt, to show that neither gets through.
    QTest::mouseClick(shown<QAbstractButton>(page_, "headOffer-till-b1").front(), Qt::LeftButton);
    QTest::mouseClick(shownOne<ListRow>(page_, "headRelay"), Qt::LeftButton);
    // The predicate is never true, so this just runs the event loop for 100 ms. A call sent by
    // mistake would arrive in that time; checking at once could miss it.
    testing::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(rig.admin.count("head.enrolOffer"), 0u);
    EXPECT_EQ(shown(rig.window.get(), "headPrompt").size(), 0);

    // Answering the held command ends the busy state, and the button has to be usable again after
    // it.
    rig.release(rig.admin.held.front(), testing::CallAnswer::withResult({{"written", true}}));
    ASSERT_TRUE(spinUntil([&] { return !page_->busy() && shownTexts(page_, "headMessage").size() == 1; }));
    EXPECT_TRUE(shownOne<AppButton>(page_, "headBackUpNow")->isEnabled());
}

TEST_P(HeadPageTest, ACommandThatCannotReachTheHeadSaysWhy)
{
    open();
    // The Head goes down before the channels are closed; in the other order the link could connect
    // again before the click.
    rig.rig.head.setDown(true);
    for (std::size_t i = 0; i < rig.rig.head.connectionCount(); ++i)
        rig.rig.head.connectionAt(i).closeChannel();
    ASSERT_TRUE(spinUntil([&] { return !rig.rig.link->connected(); }));
    const std::size_t loads = rig.admin.count("head.status");
    QTest::mouseClick(shownOne<AppButton>(page_, "headBackUpNow"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !page_->busy() && shownTexts(page_, "headMessage").size() == 1; }));
    // The wording is left open; what matters is that the user is told something. No load may
    // follow, and the button stays enabled for another try.
    EXPECT_FALSE(shownTexts(page_, "headMessage").front().isEmpty());
    EXPECT_EQ(rig.admin.count("head.status"), loads);
    EXPECT_TRUE(shownOne<AppButton>(page_, "headBackUpNow")->isEnabled());
}

TEST_P(HeadPageTest, TheRelayPromptSendsWhatWasEnteredAlsoWhenEmpty)
{
    rig.admin.status["relay"] = "wss://relay.example/";
    open();
    EXPECT_EQ(rowSubtitles("headRelay"), QStringList{"wss://relay.example/"});

    // Clicks the relay row and waits for its dialog. It returns a value, so it can only EXPECT; if
    // no dialog comes the result is null, and the callers have to check it before use.
    const auto prompt = [&] {
        QTest::mouseClick(shownOne<ListRow>(page_, "headRelay"), Qt::LeftButton);
        QDialog *dialog = nullptr;
        EXPECT_TRUE(spinUntil([&] { return (dialog = shownOne<QDialog>(rig.window.get(), "headPrompt")) != nullptr; }));
        return dialog;
    };

    // Cancel sends nothing.
    QDialog *dialog = prompt();
    ASSERT_NE(dialog, nullptr);
    auto *field = dialog->findChild<AppField *>("headPromptField");
    // The prompt starts with the address in use, so saving without an edit would send that same
    // address.
    EXPECT_EQ(field->text(), "wss://relay.example/");
    EXPECT_EQ(shownOne<AppButton>(dialog, "headPromptSave")->label(), say("Simpan", "Save"));
    QTest::mouseClick(shownOne<AppButton>(dialog, "headPromptCancel"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !shownOne<QDialog>(rig.window.get(), "headPrompt"); }));
    // Allows time for a call sent in spite of Cancel before checking that there was none.
    testing::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(rig.admin.count("head.setRelay"), 0u);

    // An emptied field is sent as it is.
    dialog = prompt();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<AppField *>("headPromptField")->setText(QString());
    QTest::mouseClick(shownOne<AppButton>(dialog, "headPromptSave"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return rig.admin.count("head.setRelay") == 1 && !page_->busy(); }));
    // An empty address is a real value here: it is sent as "" and removes the relay, after which
    // the row reads "None" again.
    EXPECT_EQ(rig.admin.argumentsOf("head.setRelay"), (std::vector<Json>{Json{{"url", ""}}}));
    ASSERT_TRUE(spinUntil([&] { return rowSubtitles("headRelay") == QStringList{say("Tidak ada", "None")}; }));
}

TEST_P(HeadPageTest, ATillCodeOffersItsLinkAndAHeadCodeOnlyItself)
{
    open();
    EXPECT_EQ(shown<QrView>(page_, "headCode").size(), 0);

    press("headOffer-till-b2");
    EXPECT_EQ(rig.admin.argumentsOf("head.enrolOffer"), (std::vector<Json>{Json{{"kind", "till"}, {"branch", "b2"}}}));
    // Looked up after the press, and again after the next one, because the view did not exist
    // before and may not be the same one after a reload.
    auto *qr = shownOne<QrView>(page_, "headCode");
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->text(), rig.admin.tillCode());
    EXPECT_FALSE(qr->isEmpty());
    EXPECT_EQ(qr->width(), 240);
    // A till's code can be passed on as a code or as a join link, so there are two buttons. The
    // link is built from the same code with joinLink().
    EXPECT_EQ(buttonLabels("headCopy"), (QStringList{say("Salin kode", "Copy code"), say("Salin tautan", "Copy link")}));
    QTest::mouseClick(shownOne<AppButton>(page_, "headCopyCode"), Qt::LeftButton);
    QTest::mouseClick(shownOne<AppButton>(page_, "headCopyLink"), Qt::LeftButton);
    EXPECT_EQ(rig.clipboard->texts,
              (QStringList{rig.admin.tillCode(), joinLink(rig.admin.tillCode()).toString(QUrl::FullyEncoded)}));

    // A second offer replaces the first: the view now holds the head's code, and the copy-link
    // button is gone.
    press("headOffer-head-b1");
    qr = shownOne<QrView>(page_, "headCode");
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->text(), rig.admin.headCode());
    EXPECT_EQ(buttonLabels("headCopy"), QStringList{say("Salin kode", "Copy code")});
}

TEST_P(HeadPageTest, AnAnswerOfTheWrongShapeFailsTheLoadAndSendsNothing)
{
    struct Case {
        const char *label;
        std::function<void(testing::HeadAdmin &)> spoil;
    };
    const std::vector<Case> cases = {
        {"a status that is a list", [](testing::HeadAdmin &a) { a.status = Json::array(); }},
        {"a status without a company", [](testing::HeadAdmin &a) { a.status.erase("company"); }},
        {"devices that are not objects", [](testing::HeadAdmin &a) { a.devices = Json::array({"owner-1"}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case spoils a new set of answers, so the damage from one does not add to the next.
        // Only status and devices are copied over, which keeps the rig's own log of calls.
        testing::HeadAdmin fresh(company());
        c.spoil(fresh);
        rig.admin.status = fresh.status;
        rig.admin.devices = fresh.devices;
        // The log runs on through all cases, so this marks where the current one begins.
        const std::size_t before = rig.admin.received.size();
        open();
        const QStringList error = shownTexts(page_, "headError");
        ASSERT_EQ(error.size(), 1);
        EXPECT_TRUE(error.front().startsWith("FormatError: ")) << error.front().toStdString();
        EXPECT_EQ(shown<QAbstractButton>(page_, QString()).size(), 1); // only the disabled Reload
        EXPECT_FALSE(shownOne<AppIconButton>(page_, "headReload")->isEnabled());
        // Asks for a reload directly and by key, going around the disabled button; neither may
        // reach the Head after a malformed answer.
        page_->reload();
        QTest::keyClick(page_, Qt::Key_F5);
        testing::spinUntil([] { return false; }, std::chrono::milliseconds(100));
        for (std::size_t i = before; i < rig.admin.received.size(); ++i)
            EXPECT_FALSE(rig.admin.received[i].cmd.has_value());
        // A single load makes at most two reads, status and devices. A third call would mean that
        // one of the reloads above went through.
        EXPECT_LE(rig.admin.received.size() - before, 2u);
        delete page_;
    }
}

TEST_P(HeadPageTest, ReloadReadsTheHeadAgain)
{
    open();
    rig.admin.status["company"] = "Toko Baru";
    QTest::mouseClick(shownOne<AppIconButton>(page_, "headReload"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shownTexts(page_, "headCompany") == QStringList{"Toko Baru"}; }));
    rig.admin.status["company"] = "Toko Lagi";
    // A key press goes to the widget with focus in the active window, so both are set up before F5
    // is sent.
    QApplication::setActiveWindow(rig.window.get());
    page_->setFocus();
    QTest::keyClick(page_, Qt::Key_F5);
    ASSERT_TRUE(spinUntil([&] { return shownTexts(page_, "headCompany") == QStringList{"Toko Lagi"}; }));
    // One load each for opening the page, the Reload button and F5.
    EXPECT_EQ(rig.admin.count("head.status"), 3u);
}

KUVRA_BOTH_LANGUAGES(HeadPageTest);

} // namespace
} // namespace kuvra
