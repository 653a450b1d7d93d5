/*
 * Tests the card that shows whether a backup copy is kept on the phone and lets the person share
 * it. The card gets its record from a FakeStore and its reason to read again from the rig's link,
 * either on a new connection or on a change sent by the test Head. The tests change the record
 * first, then trigger a read and wait for the card to follow.
 */
#include "kuvra_people/ui/phone_backup_copy.h"

#include "kuvra_people/backup_copy.h"
#include "people_rig.h"

#include "core/i18n/language.h"

#include "support/run_task.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"
#include "ui/atoms/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace kuvra {
namespace {

using people_test::PeopleRig;
using testing::runTask;
using testing::spinUntil;

class FakeStore final : public BackupCopyStore {
public:
    // nullopt stands for no copy, which hides the save button.
    std::optional<KeptBackup> record;
    // Tells the tests that the card has asked again, as distinct from having updated its text.
    int reads = 0;
    QList<QWidget *> shares;

    QCoro::Task<std::optional<KeptBackup>> kept() override
    {
        ++reads;
        co_return std::optional<KeptBackup>(record);
    }
    QCoro::Task<std::unique_ptr<BackupCopyWriter>> write(QString) override
    {
        // The card is not expected to write copies, so a call here fails loudly.
        throw StateError("This store keeps no copies");
    }
    QCoro::Task<void> share(QWidget *context) override
    {
        // Keeps the widget passed in, so a test can check that sharing starts from the save
        // button.
        shares.append(context);
        co_return;
    }
    QCoro::Task<void> clear() override { co_return; }
};

QString subtitleOf(QWidget &card)
{
    return card.findChild<QLabel *>("phoneBackupCopySubtitle")->text();
}

TEST(PhoneBackupCopy, ShowsTheCopyOnThisComputerAndReadsAgainOnHeadChanges)
{
    // The language is set for the whole process, so the test puts Indonesian back at its end.
    setAppLanguage(Language::english);
    PeopleRig rig;
    auto store = std::make_shared<FakeStore>();
    QWidget host;
    applyTheme(&host, BrandThemeMaterialX::light());
    // The host owns the card. It is declared after the rig and the store, so the card goes before
    // both.
    auto &card = *new PhoneBackupCopy(rig.link, store, &host);
    host.resize(480, 120);
    host.show();
    ASSERT_TRUE(spinUntil([&] { return store->reads == 1; }));
    EXPECT_EQ(card.findChild<QLabel *>("phoneBackupCopyTitle")->text(), "Copy on this phone");
    EXPECT_EQ(subtitleOf(card), "No copy on this phone yet. Kuvra Work takes the latest once a day, on Wi-Fi.");
    auto *save = card.findChild<AppButton *>("phoneBackupCopySave");
    EXPECT_FALSE(save->isVisible());

    // Made at 14:05 local time, kept in UTC.
    store->record = KeptBackup{"backup-1.kbk", QDateTime(QDate(2025, 3, 7), QTime(14, 5)).toUTC(), 10, "ab"};
    runTask(rig.link->reconnect()); // a connection says anything may have changed
    ASSERT_TRUE(spinUntil([&] { return store->reads >= 2; }));
    ASSERT_TRUE(spinUntil([&] { return save->isVisible(); }));
    EXPECT_EQ(subtitleOf(card),
              "The company backup from 2025-03-07 14:05 is on this phone. Only two recovery sheets open it.");
    EXPECT_EQ(save->label(), "Save a copy");
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(store->shares.size(), 1);
    EXPECT_EQ(store->shares.front(), save);

    store->record.reset();
    // Reconnecting may cause more than one read, so the next check compares with the count so far,
    // not with a fixed number.
    const int before = store->reads;
    testing::HeadConnection &connection = rig.head.nextConnection();
    // The change can be sent only once the handshake on this connection is done.
    ASSERT_TRUE(connection.waitForHandshake());
    connection.sendChanged({"head"});
    ASSERT_TRUE(spinUntil([&] { return store->reads > before && !save->isVisible(); }));
    setAppLanguage(Language::indonesian);
}

TEST(PhoneBackupCopy, SpeaksIndonesian)
{
    setAppLanguage(Language::indonesian);
    PeopleRig rig;
    auto store = std::make_shared<FakeStore>();
    store->record = KeptBackup{"b", QDateTime(QDate(2025, 3, 7), QTime(14, 5)).toUTC(), 1, "ab"};
    QWidget host;
    applyTheme(&host, BrandThemeMaterialX::light());
    auto &card = *new PhoneBackupCopy(rig.link, store, &host);
    ASSERT_TRUE(spinUntil([&] { return store->reads == 1; }));
    // The read is counted as soon as kept starts, so pending events are run to let the card show
    // the result before its text is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(card.findChild<QLabel *>("phoneBackupCopyTitle")->text(), "Salinan di HP ini");
    EXPECT_EQ(subtitleOf(card),
              "Cadangan perusahaan dari 2025-03-07 14:05 ada di HP ini. Hanya dua lembar pemulihan yang bisa membukanya.");
    EXPECT_EQ(card.findChild<AppButton *>("phoneBackupCopySave")->label(), "Simpan salinan");
}

} // namespace
} // namespace kuvra
