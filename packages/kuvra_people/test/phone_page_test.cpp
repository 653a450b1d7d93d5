/*
 * Drives the phone page through a PhoneRig: the test Head answers by call name from rig.book, the
 * rig stores a device and starts the controller, and the page is then read through its widgets'
 * object names. Answers that the start or the page needs are scripted before rig.start(), because
 * the rig's fallback refuses most other calls as unknown. Results that arrive over the link are
 * awaited with spinUntil, while idle gives unwanted changes time to show. The tests share the
 * process-wide app language, so one that switches to English puts Indonesian back at its end for
 * those that expect Indonesian text.
 */
#include "phone_rig.h"

#include "relay/test_relay.h"

#include <gtest/gtest.h>

#include <QScrollArea>

namespace kuvra {
namespace {

using phone_test::Device;
using phone_test::Json;
using phone_test::PhoneRig;
using phone_test::rowText;
using people_test::company;
using testing::spinUntil;

// The names of the entries the page's list shows, in order.
QStringList entriesOf(const QWidget &page)
{
    QStringList names;
    const auto *list = page.findChild<QScrollArea *>(QStringLiteral("list"));
    QLayout *column = list->widget()->layout();
    // Spacers have no widget and are passed over. Hidden entries are passed over too, so an entry
    // that exists but isn't shown counts the same as one that was not built.
    for (int i = 0; i < column->count(); ++i)
        if (QWidget *entry = column->itemAt(i)->widget(); entry && !entry->isHidden())
            names.append(entry->objectName());
    return names;
}

// The same ask is answered in every case below, so the expected lists differ by device, approval
// and move, not by what the Head says.
const Json branchAsk = {{"device", "head-b2"}, {"branch", "b2"}, {"branchName", "Bandung"}, {"label", "Mac mini"},
                        {"key", "AAAA"}, {"fingerprint", "12 34 56"}};

class PhonePageEntries : public testing::InBothLanguages {};

TEST_P(PhonePageEntries, FollowTheRoleTheApprovalCertificateAndAMove)
{
    const QDateTime moving = QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate);
    // The owner's list has no leaveTile, unlike those of the member and the admin below. The order
    // matters, since whole lists are compared.
    const QStringList owners{"connection", "roleTile",  "signInEntry", "inviteEntry", "branchHeads",
                             "wakeUps",    "retention", "accessEntry", "deviceTile"};
    struct Case {
        const char *name;
        const testing::TestDevice *device;
        std::optional<ApprovalCertificate> approval;
        std::optional<QDateTime> moving;
        QStringList entries;
        QString role;
    };
    const QString approves = say("Bisa menyetujui permintaan", "Can approve requests");
    const QString doesNot = say("Tidak menyetujui permintaan", "Doesn't approve requests");
    // Index 1 puts the notice between "connection" and "roleTile"; the rest of the owner's list
    // stays as it is during a move.
    QStringList movingOwner = owners;
    movingOwner.insert(1, "movingNotice");
    const Case cases[] = {
        {"owner with approval", &company().owner, company().ownerApprover.certificate, {}, owners,
         say("Pemilik", "Owner") + " | " + approves},
        {"member without approval", &company().member, {}, {},
         {"connection", "roleTile", "askToApprove", "signInEntry", "deviceTile", "leaveTile"},
         say("Karyawan", "Staff member") + " | " + doesNot},
        {"admin with approval", &company().admin, company().adminApprover.certificate, {},
         {"connection", "roleTile", "signInEntry", "inviteEntry", "deviceTile", "leaveTile"},
         "Admin | " + approves},
        {"staff while moving", &company().staff, {}, moving,
         {"connection", "movingNotice", "roleTile", "askToApprove", "signInEntry", "deviceTile"},
         say("Karyawan", "Staff member") + " | " + doesNot},
        {"owner while moving", &company().owner, company().ownerApprover.certificate, moving, movingOwner,
         say("Pemilik", "Owner") + " | " + approves},
    };
    // Each case needs a rig of its own, because the enrolment is written to the vault once, in
    // start().
    for (const Case &k : cases) {
        PhoneRig rig;
        // Without these four answers the rig's fallback would refuse the calls with "unknown".
        rig.book.answer("heads.asks", {{"asks", {branchAsk}}});
        rig.book.answer("push.status", {{"enabled", true}, {"relay", true}});
        rig.book.answer("retention.status", {{"attendanceMonths", 24}, {"leaversYears", nullptr}, {"pending", false}});
        rig.book.answer("approval.myCertificate", nullptr);
        rig.start({.device = k.device, .approval = k.approval, .moving = k.moving});
        PhonePage &page = rig.showPhonePage();
        // Entries can appear as answers come in, so the list is polled until it matches in full; a
        // failure prints the list as it stood at the end.
        EXPECT_TRUE(spinUntil([&] { return entriesOf(page) == k.entries; })) << k.name << ": " << entriesOf(page).join(", ").toStdString();
        EXPECT_EQ(rowText(&page, "roleTile"), k.role) << k.name;
        // rowText adds " | " and the subtitle when there is one, so this also checks that the
        // device row has no subtitle.
        EXPECT_EQ(rowText(&page, "deviceTile"), say("Perangkat ", "Device ") + k.device->id()) << k.name;
    }
}

KUVRA_BOTH_LANGUAGES(PhonePageEntries);

TEST(PhonePage, TheConnectionTileFollowsTheLinkAndTryAgainReadsTheHeadAgain)
{
    setAppLanguage(Language::english);
    PhoneRig rig;
    rig.book.answer("head.info", {{"name", "Toko Maju"}});
    rig.start();
    PhonePage &page = rig.showPhonePage();
    ASSERT_TRUE(spinUntil([&] { return rowText(&page, "connectionTile") == "Connected to the head"; }));
    EXPECT_TRUE(spinUntil([&] { return testing::textOf(&page, "phoneTitle") == "Toko Maju"; }));
    EXPECT_EQ(page.findChild<AppButton *>("connectionRetry"), nullptr);

    // The Head goes away: the tile says so and offers to try again, which fails quietly.
    rig.head.setDown(true);
    // The Head is already down when the channel closes, so the link can't simply connect again
    // before the tile is read.
    rig.head.connectionAt(0).closeChannel();
    ASSERT_TRUE(spinUntil([&] { return rowText(&page, "connectionTile") == "Can't reach the head"; }));
    AppButton *retry = page.findChild<AppButton *>("connectionRetry");
    ASSERT_TRUE(phone_test::pressable(retry));
    EXPECT_EQ(retry->label(), "Try again");
    QTest::mouseClick(retry, Qt::LeftButton);
    // The text is expected to stay the same, so there is no change to wait for; idle gives a wrong
    // one 150 ms to appear.
    phone_test::idle();
    EXPECT_EQ(rowText(&page, "connectionTile"), "Can't reach the head");

    // Back again: trying again connects and reads the Head's name anew.
    rig.head.setDown(false);
    // The name differs from the first one, so the title can only match if the page has read it
    // again.
    rig.book.answer("head.info", {{"name", "Toko Maju Jaya"}});
    // The button is looked up afresh instead of using retry, which would dangle if the page had
    // rebuilt the tile since.
    QTest::mouseClick(page.findChild<AppButton *>("connectionRetry"), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return rowText(&page, "connectionTile") == "Connected to the head"; }));
    EXPECT_TRUE(spinUntil([&] { return testing::textOf(&page, "phoneTitle") == "Toko Maju Jaya"; }));
    setAppLanguage(Language::indonesian);
}

TEST(PhonePage, SaysWhenTheHeadIsReachedThroughTheRelay)
{
    PhoneRig rig;
    testing::TestRelay relay;
    // The meeting point comes from the company's secret and the time on the phone's own clock, so
    // that the Head waits where the phone will look.
    rig.head.hostAt(relay, company().secret.meetingPoint(QDateTime::fromMSecsSinceEpoch(rig.clock.nowMs(), Qt::UTC)));
    // With a relay and no hosts, start() stores an empty host list instead of the local address,
    // which leaves the relay as the only route.
    rig.start({.relay = relay.url()});
    PhonePage &page = rig.showPhonePage();
    EXPECT_TRUE(spinUntil([&] { return rowText(&page, "connectionTile") == "Terhubung ke kepala toko lewat relay"; }));
    EXPECT_EQ(page.findChild<AppButton *>("connectionRetry"), nullptr);
}

TEST(PhonePage, BrowserEntriesAndReportAccessOpenAboveThePage)
{
    PhoneRig rig;
    // The device defaults to the owner, and with the approval certificate the owner's list has all
    // three entries clicked below.
    rig.start({.approval = company().ownerApprover.certificate});
    PhonePage &page = rig.showPhonePage();
    const std::pair<const char *, const char *> entries[] = {
        {"signInEntry", "browserCodePage"}, {"inviteEntry", "browserInvitePage"}, {"accessEntry", "accessLog"}};
    for (const auto &[entry, opened] : entries) {
        testing::clickOn(&page, entry);
        // The depth doesn't count the root page, so one opened page makes it 1.
        ASSERT_EQ(rig.stack->depth(), 1) << entry;
        EXPECT_EQ(rig.stack->top()->objectName(), opened) << entry;
        rig.stack->pop();
        EXPECT_EQ(rig.stack->top(), &page) << entry;
    }
    // Neither call is scripted, so both get the fallback's error; what counts is that each was
    // made exactly once over the three visits.
    EXPECT_TRUE(spinUntil([&] { return rig.book.count("browser.offer") == 1 && rig.book.count("audit.access") == 1; }));
}

TEST(PhonePage, TitleFallsBackToTheStoredCompanyNameThenToCompany)
{
    struct Case {
        const char *name;
        std::optional<Json> info; // none: "head.info" fails
        std::optional<QString> stored;
        QString title;
    };
    // The stored name stands in when the Head's name is missing, isn't a string (7), or can't be
    // read. The last title is the Indonesian word for company, as this test leaves the language
    // alone.
    const Case cases[] = {
        {"the Head's name", Json{{"name", "Toko Maju"}}, QString("PT Kuvra"), "Toko Maju"},
        {"a name that is a number", Json{{"name", 7}}, QString("PT Kuvra"), "PT Kuvra"},
        {"no name", Json::object(), QString("PT Kuvra"), "PT Kuvra"},
        {"a failed read", std::nullopt, QString("PT Kuvra"), "PT Kuvra"},
        {"nothing stored either", Json::object(), std::nullopt, "Perusahaan"},
    };
    for (const Case &k : cases) {
        PhoneRig rig;
        if (k.info)
            rig.book.answer("head.info", *k.info);
        else
            rig.book.fail("head.info", "unavailable", "Not now");
        rig.start({.companyName = k.stored});
        PhonePage &page = rig.showPhonePage();
        // The controller asks "head.info" as well, so the count starts from what has been asked so
        // far, not from zero.
        const std::size_t before = rig.book.count("head.info");
        // The page's own read is in once the Head has answered one more.
        spinUntil([&] { return rig.book.count("head.info") > before; });
        // The count can rise before the answer has reached the page, and where the title stays at
        // the stored name there is no change to wait for.
        phone_test::idle();
        EXPECT_EQ(testing::textOf(&page, "phoneTitle"), k.title) << k.name;
        EXPECT_EQ(page.windowTitle(), k.title) << k.name;
    }
}

TEST(PhonePage, LeavingAndReEnrollingAreConfirmedAndSendNoCommand)
{
    setAppLanguage(Language::english);
    struct Case {
        const char *name;
        Device device;
        const char *control;
        QString title;
        QString confirm;
    };
    // The re-enrol control belongs to a device whose company is moving, hence the moving date in
    // the second row.
    const Case cases[] = {
        {"leave", {.device = &company().member}, "leaveTile", "Remove this phone from the company?", "Leave"},
        {"re-enrol", {.device = &company().owner, .moving = QDateTime::currentDateTimeUtc()}, "reEnrol",
         "Unlink this phone from the old company?", "Re-enrol"},
    };
    for (const Case &k : cases) {
        PhoneRig rig;
        rig.start(k.device);
        PhonePage &page = rig.showPhonePage();

        testing::clickOn(&page, k.control);
        AppDialog *dialog = rig.dialog();
        ASSERT_NE(dialog, nullptr) << k.name;
        EXPECT_EQ(dialog->confirmButton()->label(), k.confirm) << k.name;
        EXPECT_EQ(dialog->cancelButton()->label(), "Cancel") << k.name;
        EXPECT_EQ(testing::textOf(dialog, "title"), k.title) << k.name;
        // Cancelling must leave both the running state and the stored enrolment untouched; the
        // same control is then used again to confirm.
        rig.answerDialog(false);
        phone_test::idle();
        EXPECT_TRUE(rig.isEnrolled()) << k.name;
        EXPECT_TRUE(rig.vault->values().contains(ShellState::vaultKey)) << k.name;

        // Taken just before confirming, so that the loop at the end looks only at calls made from
        // here on.
        const std::size_t before = rig.book.calls().size();
        testing::clickOn(&page, k.control);
        rig.answerDialog(true);
        EXPECT_TRUE(spinUntil([&] { return rig.notEnrolled(); })) << k.name;
        EXPECT_FALSE(rig.vault->values().contains(ShellState::vaultKey)) << k.name;
        // Plain calls may still go out while leaving, and the rig has an answer ready for
        // "push.unregister"; what none of them may have is a cmd.
        for (std::size_t i = before; i < rig.book.calls().size(); ++i)
            EXPECT_FALSE(rig.book.calls()[i].cmd.has_value()) << k.name << ": " << rig.book.calls()[i].name.toStdString();
    }
    setAppLanguage(Language::indonesian);
}

} // namespace
} // namespace kuvra
