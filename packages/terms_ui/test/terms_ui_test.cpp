// The terms screen over real widgets, offscreen, in both app languages, and the till's question
// over a real till database whose acceptance reaches the test Head's sync peer.
#include "support/screen_test_support.h"
#include "terms_ui/ask_till_terms.h"
#include "terms_ui/terms_page.h"
#include "terms_ui/terms_text.h"
#include "terms_ui/terms_ui_strings.h"

#include "terms/till_terms.h"

#include "pos_till/till_manifest.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"

#include "core/i18n/language.h"
#include "sync/clock.h"
#include "sync/errors.h"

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
#include <QCoreApplication>
#include <QAccessible>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kuvra {
namespace {

using Kind = TermsBlock::Kind;
using testing::runTask;
using testing::spinUntil;

// Pins the block rules through input and expected blocks. A line holding only spaces or tabs
// separates blocks as an empty one does. Lines within a block are trimmed and joined by one space,
// so "  D\nE  " becomes "D E". Heading and quote markers work with or without a space after them,
// and a line straight after a heading line joins the heading. List dashes are not markers and stay
// in the text.
TEST(TermsTextTest, CutsBlocksAtBlankLinesAndDropsTheMarkers)
{
    const struct {
        const char *text;
        std::vector<TermsBlock> blocks;
    } cases[] = {
                {"# A\n\n> **B**\n>C\n \t\n\n  D\nE  ", {{Kind::heading, "A"}, {Kind::quote, "B C"}, {Kind::paragraph, "D E"}}},
        {"##Title", {{Kind::heading, "Title"}}},
        {"## **Bold** title\nnext", {{Kind::heading, "Bold title next"}}},
        {"a **b** c", {{Kind::paragraph, "a b c"}}},
        {"- one\n- two", {{Kind::paragraph, "- one - two"}}},
        {"  \n\n ", {}},
    };
    // The input text is streamed into the message because the cases have no names; it tells which
    // one failed.
    for (const auto &c : cases)
        EXPECT_EQ(termsBlocks(QString::fromUtf8(c.text)), c.blocks) << c.text;
    // The example as written: a heading line, a quote of two marked lines, a paragraph.
    EXPECT_EQ(termsBlocks("# A\n\n> **B**\n> C\n\nD\nE"),
              (std::vector<TermsBlock>{{Kind::heading, "A"}, {Kind::quote, "B C"}, {Kind::paragraph, "D E"}}));
}

// Holds both documents, in both languages, to one shape, so that a translation cannot gain or lose
// a block unnoticed.
TEST(TermsTextTest, TheBuiltInDocumentsReadAsHeadingNoticeAndParagraph)
{
    for (const TermsDocument *document : {&personTerms(), &companyTerms()})
        for (TermsLanguage language : {TermsLanguage::id, TermsLanguage::en}) {
            const auto blocks = termsBlocks(document->text(language));
            // An assertion rather than an expectation, because the lines below index the first
            // three blocks.
            ASSERT_EQ(blocks.size(), 3u);
            EXPECT_EQ(blocks[0].kind, Kind::heading);
            EXPECT_EQ(blocks[1].kind, Kind::quote);
            EXPECT_EQ(blocks[2].kind, Kind::paragraph);
            for (const TermsBlock &block : blocks)
                EXPECT_FALSE(block.text.contains("**") || block.text.contains('\n')) << block.text.toStdString();
        }
}

// Gives each test a themed window of phone-like proportions, run once per app language. A test
// builds a page, passes it to show() and then finds the widgets by object name.
class TermsScreen : public testing::InBothLanguages {
protected:
    void SetUp() override
    {
        InBothLanguages::SetUp();
        host = testing::themedWindow(QSize(420, 760));
        host->setAutoFillBackground(true);
    }
    void TearDown() override
    {
        // The window and the page in it go before the base class tears down, the reverse of the
        // order in SetUp.
        host.reset();
        InBothLanguages::TearDown();
    }

    // Puts the page edge to edge in the window, which becomes its owner through the layout. A
    // widget holds one layout, so this is meant for one call per test.
    TermsPage *show(TermsPage *page)
    {
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        host->show();
        return page;
    }

    // Null when no button has that name, which a test can use to check that one is absent.
    AppButton *button(const char *name) const { return host->findChild<AppButton *>(name); }
    void shot(const QString &name) const
    {
        // Lets pending layout and paint events run first, so that the picture shows the settled
        // page. The base class's shot() supplies the file name and needs the qualified call
        // because this method hides it.
        QApplication::processEvents();
        host->grab().save(QCoreApplication::applicationDirPath() + "/" + InBothLanguages::shot(name) + ".png");
    }

    std::unique_ptr<QWidget> host;
};

// Stands in for saving an acceptance. A QCoro task runs at once up to its first suspension, and
// this one has none, so the language is recorded before the call returns.
QCoro::Task<void> recorded(std::vector<TermsLanguage> *accepted, TermsLanguage language)
{
    accepted->push_back(language);
    co_return;
}

// Walks one page through its life: opening language, switch, the other document, accept, decline.
// The order matters, because the later checks expect the language chosen by the switch and not the
// one the page opened in.
TEST_P(TermsScreen, ShowsTheDocumentsInTheAppsLanguageAndSwitches)
{
    std::vector<TermsLanguage> accepted;
    int declines = 0;
    const TermsUiStrings &strings = termsUiStrings().current();
    auto *page = show(new TermsPage(
        termsUiStrings().current().tillIntro, {personTerms()}, companyTerms(),
        [&accepted](TermsLanguage language) { return recorded(&accepted, language); }, [&declines] { ++declines; }));
    shot("terms");

    const TermsLanguage first = english() ? TermsLanguage::en : TermsLanguage::id;
    EXPECT_EQ(page->shownLanguage(), first);
    // The note belongs to the English text, so its visibility follows the document's language and
    // flips with the switch below.
    auto *note = host->findChild<QWidget *>("terms-english-note");
    EXPECT_EQ(note->isVisible(), english());
    EXPECT_EQ(button("terms-language")->label(), english() ? strings.readInIndonesian : strings.readInEnglish);
    auto *document = host->findChild<TermsText *>();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->blocks(), termsBlocks(personTerms().text(first)));

    QTest::mouseClick(button("terms-language"), Qt::LeftButton);
    const TermsLanguage other = english() ? TermsLanguage::id : TermsLanguage::en;
    EXPECT_EQ(page->shownLanguage(), other);
    EXPECT_EQ(note->isVisible(), !english());
    // The text widget is looked up again instead of reusing the earlier pointer, so the check does
    // not depend on the switch keeping the same widget.
    EXPECT_EQ(host->findChild<TermsText *>()->blocks(), termsBlocks(personTerms().text(other)));
    // The button still has the app language's label although the document is now in the other
    // language.
    EXPECT_EQ(button("terms-accept")->label(), strings.accept);

    // The other document in a dialog, in the shown language; Close closes it.
    QTest::mouseClick(button("terms-read-other"), Qt::LeftButton);
    auto *dialog = host->findChild<QDialog *>("terms-other-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<TermsText *>()->blocks(), termsBlocks(companyTerms().text(other)));
    QTest::mouseClick(dialog->findChild<AppButton *>("terms-other-close"), Qt::LeftButton);
    // The dialog may go only once the event loop has run, so the test waits until it can no longer
    // be found.
    EXPECT_TRUE(spinUntil([&] { return !host->findChild<QDialog *>("terms-other-dialog"); }));

    QTest::mouseClick(button("terms-accept"), Qt::LeftButton);
    // What is passed on is the language the person was reading when accepting, not the app's
    // language.
    EXPECT_EQ(accepted, std::vector<TermsLanguage>{other});
    QTest::mouseClick(button("terms-decline"), Qt::LeftButton);
    EXPECT_EQ(declines, 1);
}

// A save that can be held halfway. It sets started before suspending, then waits for the test to
// advance the clock, which leaves time to look at the busy page. The fail flag is read only after
// waking, through a pointer, so the test can change the outcome between attempts.
QCoro::Task<void> failing(testing::ManualClock *clock, bool *started, bool *fail)
{
    *started = true;
    co_await sleepFor(*clock, std::chrono::milliseconds(1));
    if (*fail)
        throw StateError("the write failed");
}

// Covers a page with neither a second document nor a decline action, and an acceptance that fails
// and is then repeated on the same page.
TEST_P(TermsScreen, DeclineIsOffWithoutAnActionAndAFailedAcceptGivesTheButtonsBack)
{
    testing::ManualClock clock;
    bool started = false;
    bool fail = true;
    auto *page = show(new TermsPage("intro", {personTerms()}, std::nullopt,
                                    [&](TermsLanguage) { return failing(&clock, &started, &fail); }));
    EXPECT_EQ(host->findChild<AppButton *>("terms-read-other"), nullptr);
    EXPECT_FALSE(button("terms-decline")->isEnabled());
    EXPECT_TRUE(button("terms-accept")->isEnabled());

    // Called directly rather than by a click, so that the test holds the task and can see its
    // exception.
    auto task = page->accept();
    EXPECT_TRUE(started);
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(button("terms-accept")->isEnabled());
    EXPECT_FALSE(button("terms-decline")->isEnabled());
    clock.advance(std::chrono::milliseconds(1));
    // The save's error must come out of accept() itself; the page may not swallow it while
    // resetting its buttons.
    EXPECT_THROW(runTask(std::move(task)), StateError);
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(button("terms-accept")->isEnabled());
    // Giving the buttons back restores their earlier state: decline had no action before, so it
    // stays off.
    EXPECT_FALSE(button("terms-decline")->isEnabled());

    fail = false;
    auto again = page->accept();
    clock.advance(std::chrono::milliseconds(1));
    runTask(std::move(again));
    EXPECT_FALSE(page->busy());
}

KUVRA_BOTH_LANGUAGES(TermsScreen);

// Runs the question alongside the test and stores its result. The optional stays empty while the
// page is open, which lets a test click in the dialog and then wait for a value. The task is taken
// by value so that it lives in this coroutine's frame.
QCoro::Task<void> answerInto(QCoro::Task<bool> asked, std::optional<bool> *answer)
{
    *answer = co_await std::move(asked);
}

// Sets the question over a till with its own database in a temporary directory. The members are
// built in the order written and use the ones above them: the till needs company, clock and
// directory, and the terms need the till. The window comes last and is therefore destroyed first.
class TillTermsQuestion : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerAppFonts();
        host.resize(420, 760);
        applyTheme(&host, BrandThemeMaterialX::light());
        host.show();
    }

    // Waits until the page is visible, since it may open only after the event loop runs. Callers
    // must check for null, the result when no dialog was found in time.
    QDialog *openPage()
    {
        QDialog *dialog = nullptr;
        spinUntil([&] { return (dialog = host.findChild<QDialog *>("terms-dialog")) && dialog->isVisible(); });
        return dialog;
    }

    const testing::TestCompany company;
    testing::ManualClock clock{1'772'355'330'250};
    QTemporaryDir dir;
    testing::TestTill till{company, clock, dir.filePath("till.db")};
    TillTerms terms{till.replica(), till.database(), "b1", {}, clock};
    QWidget host;
};

// Both cases answer true without opening a page: no person to ask, and a person whose acceptance
// is already stored.
TEST_F(TillTermsQuestion, NoPersonOrNothingToAcceptAnswersAtOnce)
{
    EXPECT_TRUE(runTask(askTillTerms(&host, terms, std::nullopt)));
    runTask(terms.accept("p-done", TermsLanguage::id));
    EXPECT_TRUE(runTask(askTillTerms(&host, terms, QStringLiteral("p-done"))));
    EXPECT_EQ(host.findChild<QDialog *>("terms-dialog"), nullptr);
}

// Goes through both ways out, the decline button and dismissing the dialog. The same person serves
// for both rounds because a refusal stores nothing, which the last check confirms.
TEST_F(TillTermsQuestion, DeclineOrCloseAnswersFalse)
{
    for (const bool decline : {true, false}) {
        std::optional<bool> answer;
        auto waiting = answerInto(askTillTerms(&host, terms, QStringLiteral("p-new"), QStringLiteral("kiosk")), &answer);
        QDialog *dialog = openPage();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<StyledText *>("terms-intro")->text(), "kiosk");
        // Assistive technology names a dialog by its title.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name),
                  termsUiStrings().current().title.toString());
        if (decline)
            QTest::mouseClick(dialog->findChild<AppButton *>("terms-decline"), Qt::LeftButton);
        else
            dialog->reject();
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer, false);
    }
    EXPECT_TRUE(terms.needs("p-new"));
}

// Asked from a small dialog (the kiosk's PIN), the page still covers the app's window.
TEST_F(TillTermsQuestion, AskedFromADialogThePageCoversTheWindowUnderIt)
{
    auto *pin = new QDialog(&host);
    pin->resize(300, 200);
    pin->show();
    std::optional<bool> answer;
    auto waiting = answerInto(askTillTerms(pin, terms, QStringLiteral("p-new")), &answer);
    QDialog *dialog = openPage();
    ASSERT_NE(dialog, nullptr);
    // The question was asked from the 300 by 200 dialog, yet the page belongs to the 420 by 760
    // window and takes its size.
    EXPECT_EQ(dialog->parentWidget(), &host);
    EXPECT_EQ(dialog->size(), host.size());
    dialog->reject();
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    delete pin;
}

// Follows one acceptance from the click through the till's database and a TCP exchange to the rows
// the peer took.
TEST_F(TillTermsQuestion, AnAcceptanceAtTheTillReachesTheSyncPeer)
{
    // Opens the page in English, so that the stored row must say "en".
    setAppLanguage(Language::english);
    std::optional<bool> answer;
    auto waiting = answerInto(askTillTerms(&host, terms, QStringLiteral("p-new")), &answer);
    QDialog *dialog = openPage();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<AppButton *>("terms-accept"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    // The app language is shared by the whole process, so it is set to Indonesian again once the
    // answer is in.
    setAppLanguage(Language::indonesian);
    EXPECT_EQ(answer, true);
    EXPECT_FALSE(terms.needs("p-new"));

    testing::SyncPeer peer(company, tillManifest());
    peer.scopes = {SyncScope::company(), SyncScope::branch("b1"), SyncScope::kiosk("b1")};
    testing::TestHead head(company, clock);
    head.sync = &peer;
    EXPECT_TRUE(till.exchangeOverTcp(head.port()).refusals.empty());
    // The peer's record is read only after the connection has ended, when the exchange is over.
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    std::vector<std::string> rows;
    // Flattens each acceptance into "scope person version language", so that one comparison covers
    // where the row went and what it holds. Exactly one row is expected, in the branch's kiosk
    // scope.
    for (const ChangeBatch &batch : peer.last().taken)
        for (const Change &change : batch.changes())
            if (change.table() == "terms_till_accepted")
                rows.push_back(batch.scope().toString().toStdString() + " "
                               + std::get<QString>(change.cols().at("person_id")).toStdString() + " "
                               + std::get<QString>(change.cols().at("version")).toStdString() + " "
                               + std::get<QString>(change.cols().at("language")).toStdString());
    EXPECT_EQ(rows, std::vector<std::string>{"kiosk:b1 p-new draft-1 en"});
}

} // namespace
} // namespace kuvra
