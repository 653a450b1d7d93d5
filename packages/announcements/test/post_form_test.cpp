#include "announcement_screens.h"

#include "announcements/post_form.h"
#include "announcements/post_row.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/app_chip.h"
#include "ui/molecules/app_snack_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace kuvra::testing {
namespace {

using announcements::Audience;
using announcements::PostForm;
using announcements::PostRow;

Json options()
{
    return {{"branches", {{{"key", "b1"}, {"label", "Jakarta"}}, {{"key", "b2"}, {"label", "Bandung"}}}},
            {"roles", {{{"key", "admin"}}}}};
}

Json draft(Json audiences)
{
    return {{"id", "d1"}, {"status", "draft"}, {"title", "Libur"}, {"body", "Kantor tutup"},
            {"audiences", std::move(audiences)}, {"pinned", true}, {"expiresAt", nullptr}};
}

const Audience all{"all", std::nullopt};
const Audience jakarta{"branch", QString("b1")};
const Audience bandung{"branch", QString("b2")};
const Audience admins{"role", QString("admin")};

class PostForms : public AnnouncementScreens {
protected:
    PostForm *openForm(std::optional<Json> post = std::nullopt)
    {
        auto *root = new QWidget;
        start(root);
        form = announcements::openPostForm(root, backend, options(), std::move(post));
        return form;
    }

    AppButton *button(const char *name) const { return form->findChild<AppButton *>(name); }
    bool canSave() const { return button("saveDraftButton")->isEnabled() && button("publishButton")->isEnabled(); }
    void type(const QString &title, const QString &body)
    {
        form->findChild<QLineEdit *>("titleField")->setText(title);
        form->findChild<QPlainTextEdit *>("bodyField")->setPlainText(body);
    }
    QStringList selectedChips() const
    {
        QStringList labels;
        for (AppChip *chip : form->findChildren<AppChip *>("audienceChip"))
            if (chip->selected())
                labels.append(chip->label());
        return labels;
    }
    void tapChip(const QString &label)
    {
        for (AppChip *chip : form->findChildren<AppChip *>("audienceChip"))
            if (chip->label() == label) {
                chip->click();
                return;
            }
        ADD_FAILURE() << "No chip " << label.toStdString();
    }

    QString formSnackBar() const
    {
        const AppSnackBar *bar = currentAppSnackBar(form);
        return bar ? bar->message() : QString();
    }

    QPointer<PostForm> form;
};

TEST_F(PostForms, EveryoneExcludesTheRestAndPairsCombineFreely)
{
    openForm();
    struct Step {
        Audience audience;
        bool selected;
        QList<Audience> after;
    };
    const Step steps[] = {
        {jakarta, true, {jakarta}},
        {admins, true, {jakarta, admins}},
        {bandung, true, {jakarta, admins, bandung}},
        {admins, false, {jakarta, bandung}},
        {all, true, {all}},
        {all, false, {}},
        {bandung, true, {bandung}},
    };
    EXPECT_EQ(form->audiences(), QList<Audience>{all});
    for (const Step &step : steps) {
        form->toggle(step.audience, step.selected);
        EXPECT_EQ(form->audiences(), step.after) << step.audience.kind.toStdString();
    }
}

TEST_F(PostForms, ChipsFollowTheSetAndSavingNeedsTextAndSomeone)
{
    setAppLanguage(Language::english);
    openForm();
    EXPECT_EQ(selectedChips(), QStringList{"Everyone"});
    EXPECT_FALSE(canSave());
    type("Libur", "Kantor tutup");
    EXPECT_TRUE(canSave());
    tapChip("Jakarta branch");
    EXPECT_EQ(selectedChips(), QStringList{"Jakarta branch"});
    tapChip("Jakarta branch");
    EXPECT_EQ(selectedChips(), QStringList());
    EXPECT_FALSE(canSave());
    tapChip("Everyone");
    EXPECT_TRUE(canSave());
    for (const auto &[title, body] : {std::pair{"   ", "Kantor tutup"}, std::pair{"Libur", " \n\t"}}) {
        type(title, body);
        EXPECT_FALSE(canSave()) << title << "|" << body;
    }
}

TEST_F(PostForms, TheFieldsTakeNoMoreThanTheirLimits)
{
    openForm();
    auto *title = form->findChild<QLineEdit *>("titleField");
    title->setText(QString(160, 'a'));
    EXPECT_EQ(title->text().size(), 160);
    QTest::keyClick(title, Qt::Key_B);
    EXPECT_EQ(title->text(), QString(160, 'a'));
    EXPECT_EQ(form->findChild<QLabel *>("titleCounter")->text(), "160/160");

    auto *body = form->findChild<QPlainTextEdit *>("bodyField");
    body->setPlainText(QString(10000, 'm'));
    EXPECT_EQ(body->toPlainText().size(), 10000);
    body->moveCursor(QTextCursor::End);
    body->insertPlainText("xyz");
    EXPECT_EQ(body->toPlainText(), QString(10000, 'm'));
}

TEST_F(PostForms, ANewPostSendsExactlyWhatWasTypedWithTheEndOfTheChosenDay)
{
    openForm();
    type(" Libur ", "Kantor tutup ");
    form->toggle(jakarta, true);
    form->toggle(admins, true);
    form->findChild<QCheckBox *>("pinSwitch")->setChecked(true);

    picker->days.push_back(QDate(2026, 3, 20));
    form->findChild<PostRow *>("endDateRow")->click();
    ASSERT_TRUE(spinUntil([&] { return form->expires().has_value(); }));
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0].initial, QDate(2026, 3, 2));
    EXPECT_EQ(picker->asked[0].first, QDate(2026, 3, 2));
    EXPECT_EQ(picker->asked[0].last, QDate(2027, 3, 3));
    EXPECT_TRUE(form->findChild<QToolButton *>("clearEndDate")->isVisibleTo(form));

    button("publishButton")->click();
    ASSERT_TRUE(far.waitFor("announcements.post", 1));
    const ReceivedCall sent = far.received("announcements.post").front();
    EXPECT_EQ(sent.arguments, (Json{
        {"title", " Libur "},
        {"body", "Kantor tutup "},
        {"audiences", {{{"kind", "branch"}, {"key", "b1"}}, {{"kind", "role"}, {"key", "admin"}}}},
        {"pinned", true},
        {"expiresAt", "2026-03-20T16:59:00.000Z"},
        {"publish", true},
    }));
    EXPECT_TRUE(sent.signatureValid);
    EXPECT_TRUE(spinUntil([&] { return form.isNull(); }));
    EXPECT_EQ(far.received().size(), 1u);
}

TEST_F(PostForms, SaveDraftOfEveryoneWithoutAnEndSendsNullKeyAndNullEnd)
{
    openForm();
    type("Rapat", "Jam 9");
    picker->days.push_back(QDate(2026, 3, 5));
    runTask(form->pickExpiry());
    form->findChild<QToolButton *>("clearEndDate")->click();
    EXPECT_FALSE(form->expires().has_value());
    button("saveDraftButton")->click();
    ASSERT_TRUE(far.waitFor("announcements.post", 1));
    EXPECT_EQ(far.received("announcements.post").front().arguments,
              (Json{{"title", "Rapat"}, {"body", "Jam 9"}, {"audiences", {{{"kind", "all"}, {"key", nullptr}}}},
                    {"pinned", false}, {"expiresAt", nullptr}, {"publish", false}}));
}

TEST_F(PostForms, ADraftIsUpdatedAndPublishedOnlyAfterTheUpdateHeld)
{
    const Json kept = {{"kind", "branch"}, {"key", "b-gone"}};
    openForm(draft(Json::array({kept})));
    EXPECT_EQ(form->windowTitle(), "Ubah draf");
    EXPECT_EQ(selectedChips(), QStringList());
    EXPECT_TRUE(canSave());

    far.refuse("announcements.update", "forbidden", "Already published");
    button("publishButton")->click();
    ASSERT_TRUE(spinUntil([&] { return formSnackBar() == "Already published"; }));
    EXPECT_EQ(far.received().size(), 1u);
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(canSave());
    EXPECT_FALSE(form->busy());

    far.answer("announcements.update", Json::object());
    button("publishButton")->click();
    ASSERT_TRUE(far.waitFor("announcements.publish", 1));
    const auto sent = far.received();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].name, "announcements.update");
    EXPECT_EQ(sent[1].arguments, (Json{{"id", "d1"}, {"title", "Libur"}, {"body", "Kantor tutup"},
                                       {"audiences", Json::array({kept})}, {"pinned", true},
                                       {"expiresAt", nullptr}}));
    EXPECT_EQ(sent[2].name, "announcements.publish");
    EXPECT_EQ(sent[2].arguments, (Json{{"id", "d1"}}));
    EXPECT_TRUE(spinUntil([&] { return form.isNull(); }));
}

TEST_F(PostForms, SaveDraftOfADraftSendsOnlyTheUpdate)
{
    openForm(draft(Json::array({{{"kind", "all"}, {"key", nullptr}}})));
    button("saveDraftButton")->click();
    ASSERT_TRUE(spinUntil([&] { return form.isNull(); }));
    EXPECT_EQ(far.received().size(), 1u);
    EXPECT_EQ(far.received().front().name, "announcements.update");
}

TEST_F(PostForms, WhileASaveRunsNoSecondOneStartsAndALostLinkLeavesTheFormUsable)
{
    openForm();
    type("Libur", "Kantor tutup");
    far.hold("announcements.post");
    button("publishButton")->click();
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("announcements.post") == 1; }));
    EXPECT_TRUE(form->busy());
    EXPECT_FALSE(canSave());
    button("saveDraftButton")->click();
    QTest::qWait(20);
    EXPECT_EQ(far.received("announcements.post").size(), 1u);

    // The session ends under the held save: the link reports it as a refusal.
    far.down();
    ASSERT_TRUE(spinUntil([&] { return !form->busy(); }));
    EXPECT_TRUE(canSave());
    EXPECT_EQ(formSnackBar(), "The session has ended");

    // The link waits out its back-off after a session lost under a call, and then finds no Head
    // to reach: either way the form says the Head cannot be reached and stays usable.
    for (const bool backingOff : {true, false}) {
        SCOPED_TRACE(backingOff ? "backing off" : "no Head");
        if (!backingOff)
            far.clock.advance(ShellLink::backOffCeiling);
        ASSERT_TRUE(spinUntil([&] { return !currentAppSnackBar(form) && pendingAppSnackBars(form) == 0; }));
        const std::size_t handshakes = far.head().connectionCount();
        button("publishButton")->click();
        ASSERT_TRUE(spinUntil([&] { return formSnackBar() == "Kepala toko tidak terjangkau."; }, std::chrono::seconds(30)));
        EXPECT_FALSE(form->busy());
        EXPECT_TRUE(canSave());
        EXPECT_EQ(form->findChild<QLineEdit *>("titleField")->text(), "Libur");
        EXPECT_EQ(far.head().connectionCount(), handshakes);
    }

    // With the Head back, the same form saves.
    far.stopHolding("announcements.post");
    far.up();
    button("publishButton")->click();
    ASSERT_TRUE(spinUntil([&] { return form.isNull(); }));
    EXPECT_EQ(far.received("announcements.post").size(), 2u);
}

TEST_F(PostForms, CancelClosesTheFormEvenWhileASaveIsHeld)
{
    openForm();
    type("Libur", "Kantor tutup");
    far.hold("announcements.post");
    button("publishButton")->click();
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("announcements.post") == 1; }));
    button("cancelButton")->click();
    ASSERT_TRUE(spinUntil([&] { return form.isNull(); }));
    far.release("announcements.post", 0, CallAnswer::withError("forbidden", "No"));
    QTest::qWait(30);
    EXPECT_EQ(far.received().size(), 1u);
}

} // namespace
} // namespace kuvra::testing
