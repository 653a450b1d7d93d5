// The rejoin screen over a real till sync with the test Head on 127.0.0.1, in both languages,
// and leaving the company.
#include "support/screen_test_support.h"
#include "pos_till/local_till.h"
#include "pos_till/till_enrolment.h"
#include "pos_till/till_manifest.h"
#include "pos_till/till_rejoin_page.h"
#include "pos_till/till_sync.h"
#include "till_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_dialog.h"

#include "core/i18n/language.h"
#include "head_link/device_enrolment.h"
#include "head_link/head_link.h"
#include "head_link/memory_secure_store.h"
#include "method_channel/messenger.h"
#include "sync/replica.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include "head/sync_peer.h"
#include "head/test_head.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "till/test_till.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::ManualClock;
using testing::runTask;
using testing::spinUntil;
using testing::TestCompany;

class TillRejoin : public testing::InBothLanguages {
protected:
    void SetUp() override
    {
        InBothLanguages::SetUp();
        host = testing::themedWindow(QSize(560, 520));
        host->setAutoFillBackground(true);
        // The manifest has tables at company, branch and kiosk level, so the peer is given one
        // scope of each.
        peer.scopes = {SyncScope::company(), SyncScope::branch("b1"), SyncScope::kiosk("b1")};
        head.presenting = &company.branchHead;
        head.sync = &peer;
        // The port is read from the head that is already constructed, so the enrolment points at
        // the address this run really uses.
        const DeviceEnrolment enrolled(device.chain, company.anchor, company.secret,
                                       {QStringLiteral("127.0.0.1:%1").arg(head.port())});
        // One directory object is shared by the link's options and the TillSync, so both work from
        // the same certificates.
        auto directory = std::make_shared<CertificateDirectory>(enrolled.directory());
        HeadLinkOptions options{.directory = directory, .clock = &clock};
        sync = std::make_unique<TillSync>(TillSync::Parts{
            .directory = directory,
            .enrolmentAction = [](DeviceEnrolment) -> QCoro::Task<void> { co_return; },
            .link = std::make_unique<HeadLink>(std::make_shared<P256SoftwareKey>(device.key), enrolled, std::move(options)),
            .replica = &till.replica(),
            .afterExchange = []() -> QCoro::Task<void> { co_return; },
            .clock = &clock,
        });
    }
    void TearDown() override
    {
        // The page was built on *sync, so the window that owns it goes before the sync is stopped.
        host.reset();
        runTask(sync->stop());
        InBothLanguages::TearDown();
    }

    // Builds a fresh page over the same TillSync, which is how the test sees what a reopened
    // screen shows.
    TillRejoinPage *showPage()
    {
        // Assigning host destroys the previous window together with its page and buttons, so a
        // pointer from an earlier showPage must not be used after this.
        host = testing::themedWindow(QSize(560, 520));
        host->setAutoFillBackground(true);
        // Leaving is only counted here; the till and its files stay as they are.
        auto *page = new TillRejoinPage(*sync, [this]() -> QCoro::Task<void> {
            ++leaves;
            co_return;
        });
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        host->show();
        return page;
    }

    // Writes through the replica rather than with plain SQL, so that the sale becomes a local
    // change waiting to be sent.
    void sell(const QString &id)
    {
        runTask(till.replica().write(SyncScope::branch("b1"),
                                     {LocalWrite{"pos_sales", id, ChangeOp::insert, {{"total", std::int64_t{5000}}}}}));
    }
    // Looks the widget up by object name in the current host; the result is null if no such child
    // exists, and the callers use it unchecked.
    AppButton *button(const char *name) const { return host->findChild<AppButton *>(name); }
    QString status() const { return host->findChild<StyledText *>("till-rejoin-status")->text(); }
    void shot(const QString &name) const
    {
        // Lets pending layout and paint events run, so the picture shows the current state.
        QApplication::processEvents();
        // This method hides the base class's shot, hence the qualified call for the file name.
        host->grab().save(QCoreApplication::applicationDirPath() + "/" + InBothLanguages::shot(name) + ".png");
    }

    // Members are built from top to bottom and destroyed in reverse. The device and the directory
    // must come before the till that uses them, and sync comes later still because it holds
    // pointers to the clock and to the till's replica.
    const TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    testing::SyncPeer peer{company, tillManifest()};
    testing::TestHead head{company, clock};
    testing::TestDevice device = testing::otherTillOf(company);
    testing::TestTill till{company, clock, dir.filePath("till.db"), device};
    std::unique_ptr<TillSync> sync;
    std::unique_ptr<QWidget> host;
    int leaves = 0;
};

TEST_P(TillRejoin, LeaveWaitsUntilEverythingIsSentAndIsConfirmed)
{
    const auto &strings = tillStrings().current().rejoin;
    // Not synced since the till opened: Leave stays off.
    auto *page = showPage();
    shot("till-rejoin");
    // An empty optional means the count is not known yet, which is different from 0, where nothing
    // is waiting; only the latter enables Leave.
    EXPECT_EQ(page->unsent(), std::nullopt);
    EXPECT_EQ(status(), strings.notSynced);
    EXPECT_FALSE(button("till-rejoin-leave")->isEnabled());

    QTest::mouseClick(button("till-rejoin-sync"), Qt::LeftButton);
    // The page is already busy when the click returns, before the exchange has had time to finish.
    EXPECT_TRUE(page->busy());
    ASSERT_TRUE(spinUntil([&] { return !page->busy(); }));
    EXPECT_EQ(page->unsent(), 0);
    EXPECT_EQ(status(), strings.allSent);
    EXPECT_TRUE(button("till-rejoin-leave")->isEnabled());

    // Three sales since: the count, and Leave off again.
    for (const char *id : {"s1", "s2", "s3"})
        sell(id);
    // Each sell writes one row, so three calls give 3. The new page can show a number at once
    // because this TillSync has already completed an exchange.
    page = showPage();
    EXPECT_EQ(page->unsent(), 3);
    EXPECT_EQ(status(), strings.unsent.arg(3));
    // Calling arg on a text without a placeholder returns it unchanged, so the comparison above
    // would pass even if a translation lacked the number; this one would not.
    EXPECT_TRUE(status().contains("3"));
    EXPECT_FALSE(button("till-rejoin-leave")->isEnabled());
    shot("till-rejoin-unsent");

    QTest::mouseClick(button("till-rejoin-sync"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !page->busy(); }));
    EXPECT_EQ(page->unsent(), 0);

    // Cancel keeps the till; confirm leaves, and the screen stays busy for the restart.
    for (const bool confirm : {false, true}) {
        // The cancel round has to come first: after confirming, the page stays busy and could not
        // be used for another round.
        QTest::mouseClick(button("till-rejoin-leave"), Qt::LeftButton);
        AppDialog *dialog = nullptr;
        // The dialog is polled for, as it need not exist yet when the click returns; the lambda
        // also stores the pointer it finds.
        ASSERT_TRUE(spinUntil([&] { return (dialog = host->findChild<AppDialog *>()) != nullptr; }));
        if (!confirm)
            shot("till-rejoin-confirm");
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] {
            // Processing events outside a running event loop does not deliver deferred deletions,
            // so they are sent by hand; otherwise a dialog removed with deleteLater could still be
            // found.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !host->findChild<AppDialog *>();
        }));
        QApplication::processEvents();
        EXPECT_EQ(leaves, confirm ? 1 : 0);
        // The leave callback has already returned by now, yet the page must not go back to idle
        // after a confirmed leave.
        EXPECT_EQ(page->busy(), confirm);
    }
    EXPECT_FALSE(button("till-rejoin-sync")->isEnabled());
}

KUVRA_BOTH_LANGUAGES(TillRejoin);

// Works on empty files and an in-memory key store, since leaving is judged only by which files and
// which entries remain.
class LeaveCompany : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three names carry the company id: the database and SQLite's -wal and -shm side files.
        // The plain till.db carries none, which makes it the file that must survive.
        for (const QString &name : {"till-" + company.anchor.company + ".db", "till-" + company.anchor.company + ".db-wal",
                                    "till-" + company.anchor.company + ".db-shm", QStringLiteral("till.db")}) {
            QFile file(QDir(dir.path()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    // Entries are keyed by service and name; only the name is kept, and sorting makes the
    // comparisons independent of the store's order.
    QStringList keys() const
    {
        QStringList all;
        for (auto it = store->entries().begin(); it != store->entries().end(); ++it)
            all.append(it.key().second);
        all.sort();
        return all;
    }

    const TestCompany company;
    QTemporaryDir dir;
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    Messenger noPlugin;
    TillSecrets secrets{store, HardwareSigilbox(Sigilbox(noPlugin))};
};

TEST_F(LeaveCompany, WithoutAnEnrolmentDeletesNothingAndForgetsIt)
{
    // These two calls matter for their side effect: each creates its entry in the store, so there
    // is something to forget and something to keep.
    runTask(secrets.companyId());
    runTask(secrets.databaseKey());
    const QStringList before = files();
    runTask(leaveCompany(nullptr, secrets, dir.path()));
    EXPECT_EQ(files(), before);
    // The placeholder company id is gone, while the database key stays, so the files left in place
    // can still be opened.
    EXPECT_EQ(keys(), QStringList{"pos.local.db_key"});
}

TEST_F(LeaveCompany, DeletesTheCompanysDatabaseAndKeepsTheKeys)
{
    const testing::TestDevice till = testing::otherTillOf(company);
    // The enrolment names the company, and that id is what ties it to the three database files
    // made in SetUp.
    runTask(secrets.saveEnrolment(DeviceEnrolment(till.chain, company.anchor, company.nextSecret, {"127.0.0.1:7474"})));
    runTask(secrets.databaseKey());
    QString id = till.id();
    runTask(secrets.deviceKey(std::move(id)));
    runTask(leaveCompany(nullptr, secrets, dir.path()));
    // Of the four files only the one without the company id remains.
    EXPECT_EQ(files(), QStringList{"till.db"});
    // The enrolment entry is gone but both keys are kept, the device key being the software one
    // because no key plug-in is registered on this channel.
    EXPECT_EQ(keys(), (QStringList{"pos.local.db_key", "pos.local.device_key"}));
    EXPECT_EQ(runTask(secrets.enrolment()), std::nullopt);
}

} // namespace
} // namespace kuvra
