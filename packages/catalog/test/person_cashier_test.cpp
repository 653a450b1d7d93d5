/*
 * Checks the panel that shows whether a person is a cashier, and the dialog that creates or edits
 * that record. Rig answers branches and cashiers from a test Head, opens a remote repository over
 * its link and hands it to the panel as a task, which may also fail. Tests wait for the expected
 * state text, then open the dialog through the panel's button and inspect the draft that reaches
 * the Head.
 */
#include "catalog/remote/remote_catalog_repository.h"
#include "catalog/ui/person_cashier.h"

#include "section_head/section_head.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "sync/errors.h"
#include "ui/atoms/app_button.h"
#include "ui/molecules/app_field.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;
using testing::SectionHead;
using testing::spinUntil;

// Each row has the name "Sari", so tests tell records apart by id, person, branch and role.
Json cashierRow(const char *id, const char *person, const char *branch, const char *role = "cashier", bool active = true)
{
    return Json{{"id", id}, {"personId", person}, {"name", "Sari"}, {"role", role}, {"branchId", branch},
                {"active", active}};
}

// Wraps an open repository in a task, because the panel takes a task and awaits it.
QCoro::Task<std::shared_ptr<CatalogRepository>> ready(std::shared_ptr<CatalogRepository> repository)
{
    co_return repository;
}

QCoro::Task<std::shared_ptr<CatalogRepository>> unreachable()
{
    throw CallFailed("unavailable", "No head found");
    // Never reached, but the co_return makes this function a coroutine. The exception is then kept
    // in the task and surfaces when the panel awaits it, not at the call in Rig's constructor.
    co_return std::shared_ptr<CatalogRepository>();
}

struct Rig {
    // Must stay the first member: it is destroyed last, after the panel and the repository, whose
    // callbacks use a raw pointer to its link.
    SectionHead far;
    std::shared_ptr<RemoteCatalogRepository> repository;
    std::unique_ptr<QWidget> window = testing::themedWindow();
    PersonCashier *panel = nullptr;

    // Without reachable the repository is still opened, but the panel gets the failing task
    // instead. A null branchId stands for a person who has no branch yet.
    Rig(Json cashiers, std::optional<QString> branchId = QString("b1"), bool active = true, bool reachable = true)
    {
        far.answer("pos.branches", Json::parse(R"([{"id": "b1", "name": "Bogor"}, {"id": "b2", "name": "Depok"}])"));
        far.answer("pos.cashiers", std::move(cashiers));
        ShellLink *link = &far.link();
        repository = runTask(RemoteCatalogRepository::open(
            [link](QString name, Json arguments) { return link->call(std::move(name), std::move(arguments)); },
            [link] { return link->changesOf(QStringLiteral("pos")); },
            [link](QString name, Json arguments) { return link->command(std::move(name), std::move(arguments)); }));
        panel = new PersonCashier(reachable ? ready(repository) : unreachable(), "p1", "Sari", std::move(branchId),
                                  active, window.get());
        panel->resize(600, 80);
        panel->show();
        window->show();
    }

    QString state() const { return testing::textOf(panel, "cashier-state"); }
    // Compares the whole text, so "Kasir" is not satisfied by "Kasir senior · nonaktif".
    bool settled(const QString &text) { return spinUntil([&] { return state() == text; }); }
    bool buttonShown() const { return testing::shows(panel, "cashier-button"); }
    // Gives null if no dialog appears before the spin ends, so callers check the result first.
    CashierDialog *openDialog()
    {
        testing::clickOn(panel, "cashier-button");
        CashierDialog *dialog = nullptr;
        spinUntil([&] { return (dialog = window->findChild<CashierDialog *>()) != nullptr; });
        return dialog;
    }
};

// For p1 at b1 the record "own" wins although "other" comes first in the list. At b3, or without a
// branch, the first record of the person is taken. The record "someone" shares the branch but
// belongs to p2, so it is never chosen here.
TEST(PersonCashier, CashierOfPrefersTheOwnBranchThenTheFirstRecord)
{
    const QList<AdminCashier> records{
        {.id = "other", .branchId = "b2", .personId = QString("p1")},
        {.id = "own", .branchId = "b1", .personId = QString("p1")},
        {.id = "someone", .branchId = "b1", .personId = QString("p2")},
    };
    const struct {
        QString person;
        std::optional<QString> branch;
        std::optional<QString> expected;
    } cases[] = {{"p1", QString("b1"), QString("own")},
                 {"p1", QString("b3"), QString("other")},
                 {"p1", std::nullopt, QString("other")},
                 {"p3", QString("b1"), std::nullopt}};
    for (const auto &c : cases) {
        const auto found = cashierOf(records, c.person, c.branch);
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.expected) << c.person.toStdString();
    }
}

// The button needs a branch, an active person and a reachable Head; if one is missing it is
// hidden. An inactive cashier record does not hide it, since that record can still be edited. Its
// label tells an edit from a first record.
TEST(PersonCashier, StatesAndTheButton)
{
    {
        Rig rig(Json::array(), std::nullopt);
        ASSERT_TRUE(rig.settled("Atur cabangnya dulu: kasir bekerja di cabang tempat orangnya bekerja."));
        EXPECT_FALSE(rig.buttonShown());
    }
    {
        Rig rig(Json::array({cashierRow("c1", "p1", "b1", "senior", false)}));
        ASSERT_TRUE(rig.settled("Kasir senior · nonaktif"));
        EXPECT_TRUE(rig.buttonShown());
        EXPECT_EQ(rig.panel->findChild<AppButton *>("cashier-button")->label(), "Ubah");
    }
    {
        // The person is inactive here while the cashier record is active, so the state still reads
        // "Kasir".
        Rig rig(Json::array({cashierRow("c1", "p1", "b1")}), QString("b1"), false);
        ASSERT_TRUE(rig.settled("Kasir"));
        EXPECT_FALSE(rig.buttonShown());
    }
    {
        Rig rig(Json::array(), QString("b1"));
        ASSERT_TRUE(rig.settled("Bukan kasir"));
        EXPECT_EQ(rig.panel->findChild<AppButton *>("cashier-button")->label(), "Jadikan kasir");
    }
    {
        Rig rig(Json::array(), QString("b1"), true, false);
        ASSERT_TRUE(rig.settled("Kepala toko tidak terjangkau. Mencoba lagi…"));
        EXPECT_FALSE(rig.buttonShown());
    }
}

// Nine digits are one too many: the dialog shows the error and stays open for the correction.
// Eight digits are the upper limit and pass. The null id marks a new record, which also names its
// person.
TEST(CashierDialog, ANewCashierNeedsAPinOfFourToEightDigits)
{
    Rig rig(Json::array(), QString("b1"));
    rig.far.answer("pos.saveCashier", Json::object());
    ASSERT_TRUE(rig.settled("Bukan kasir"));
    CashierDialog *dialog = rig.openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(testing::textOf(dialog, "cashier-branch"), "Bogor");
    auto *pin = dialog->findChild<AppField *>("cashier-pin");
    pin->setText("123456789");
    testing::clickOn(dialog, "dialog-save");
    EXPECT_EQ(pin->errorText(), "PIN 4 sampai 8 angka");
    pin->setText("12345678");
    testing::clickOn(dialog, "dialog-save");
    ASSERT_TRUE(rig.far.waitFor("pos.saveCashier", 1));
    const Json sent = rig.far.received("pos.saveCashier")[0].arguments;
    const Json draft = sent.contains("draft") ? sent["draft"] : sent;
    EXPECT_EQ(draft["personId"], "p1");
    EXPECT_TRUE(draft["id"].is_null());
    ASSERT_TRUE(draft["pinHash"].is_string());
    // The prefix is the usual encoded form of an Argon2id hash: version 19, 12288 KiB of memory, 3
    // passes and 1 lane. A change of these settings in the dialog has to be matched here.
    EXPECT_TRUE(QString::fromStdString(draft["pinHash"].get<std::string>()).startsWith("$argon2id$v=19$m=12288,t=3,p=1$"));
    // Searches the raw frame and not only the parsed fields, so the typed digits may not turn up
    // anywhere in the message. indexOf gives -1 when there is no match.
    EXPECT_EQ(rig.far.received("pos.saveCashier")[0].frame.indexOf("12345678"), -1);
}

// On an edit an empty PIN is allowed and is sent as a null hash, meaning no change. The person is
// null too, because the id already names the record, and the untouched role is sent back as read.
TEST(CashierDialog, AnEditWithTheEmptyPinKeepsItAndSendsNoPerson)
{
    Rig rig(Json::array({cashierRow("c1", "p1", "b1", "manager")}));
    rig.far.answer("pos.saveCashier", Json::object());
    ASSERT_TRUE(rig.settled("Manajer"));
    CashierDialog *dialog = rig.openDialog();
    ASSERT_NE(dialog, nullptr);
    testing::clickOn(dialog, "dialog-save");
    ASSERT_TRUE(rig.far.waitFor("pos.saveCashier", 1));
    const Json sent = rig.far.received("pos.saveCashier")[0].arguments;
    const Json draft = sent.contains("draft") ? sent["draft"] : sent;
    EXPECT_TRUE(draft["pinHash"].is_null());
    EXPECT_TRUE(draft["personId"].is_null());
    EXPECT_EQ(draft["id"], "c1");
    EXPECT_EQ(draft["role"], "manager");
}

} // namespace
} // namespace kuvra
