/*
 * Tests the two halves of deciding on a request: reading what is to be decided, and the sheet
 * where the user chooses. PendingDecision::read() fetches the request and the inbox, picks the
 * user's waiting step and adds the lookup, or refuses with "forbidden". The sheet takes that
 * result with a proposed action and ends with a choice and comments, or with nothing when it is
 * closed. The sheet tests build on the fixture of the reading tests, so each sheet shows a
 * decision that was really read from the scripted backend.
 */
#include "approval_screen_fixture.h"

#include "approvals/decision_sheet.h"
#include "approvals/pending_decision.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/tap_target.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_segmented.h"

#include "support/failure_message.h"

#include <QPlainTextEdit>

namespace kuvra::testing {
namespace {

using approvals::DecisionResult;
using approvals::DecisionSheet;
using approvals::PendingDecision;

class PendingDecisions : public ApprovalScreens {
protected:
    // Each inbox pair is a step id and the id of the request it belongs to. The inbox's requests
    // are built separately from the request parameter, so a test can give the request a status
    // that the inbox doesn't reflect.
    void scriptInbox(const Json &request, std::vector<std::pair<const char *, const char *>> inbox)
    {
        backend->answer("approval.request", answers::requestAnswer(request));
        Json entries = Json::array();
        for (const auto &[stepId, requestId] : inbox) {
            Json step = answers::step(stepId, requestId, 1, "p-owner");
            step["name"] = "Pemilik";
            entries.push_back(answers::inboxEntry(answers::request(requestId), step));
        }
        backend->answer("approval.inbox", entries);
    }

    // The usual case: one request in progress with one step waiting for the owner.
    PendingDecision pending()
    {
        scriptInbox(answers::request(), {{"rs-1", "req-1"}});
        return runTask(PendingDecision::read(backend, "req-1"));
    }
};

TEST_F(PendingDecisions, ReadsTheRequestTheUsersLastWaitingStepAndTheLookup)
{
    start(c.owner);
    // req-1 has two waiting steps with another request's step between them. Taking the first match
    // would give rs-1 and taking the last entry regardless of request would go wrong in other
    // orders; the last match for req-1 is rs-2.
    scriptInbox(answers::request(), {{"rs-1", "req-1"}, {"rs-7", "req-2"}, {"rs-2", "req-1"}});
    const PendingDecision decision = runTask(PendingDecision::read(backend, "req-1"));
    EXPECT_EQ(decision.request.id, "req-1");
    EXPECT_EQ(decision.step.id, "rs-2");
    EXPECT_EQ(decision.lookup->name("p-admin"), "Budi");
    // The lookup's three reads come after the request and the inbox. They appear although start()
    // has read a lookup before, so the decision reads its own.
    EXPECT_EQ(methodsSinceStart(),
        (QStringList{"approval.request", "approval.inbox", "approval.actions", "approval.approvers",
            "approval.flows"}));
    EXPECT_EQ(arrivedSinceStart()[0].arguments, Json({{"id", "req-1"}}));
    EXPECT_EQ(arrivedSinceStart()[1].arguments, Json::object());

    // Carries microseconds (.123456), so a time cut to milliseconds on its way into the decision
    // would not be equal.
    const Timestamp at(std::chrono::microseconds(1714532400123456));
    const ApprovalDecision expected{
        .action = ApprovalActionType::rejected,
        .request = "req-1",
        .step = "rs-2",
        .subject = requestSubject(decision.request),
        .actor = "p-owner",
        .at = at,
        .comments = "Terlalu mahal",
    };
    EXPECT_EQ(decision.decision({ApprovalActionType::rejected, "Terlalu mahal"}, "p-owner", at), expected);
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        EXPECT_EQ(decision.what(), "Harga produk");
        EXPECT_EQ(decision.reason(ApprovalActionType::rejected),
            en ? "Reject: Harga produk" : "Tolak Harga produk");
        EXPECT_EQ(decision.reason(ApprovalActionType::approved),
            en ? "Approve: Harga produk" : "Setujui Harga produk");
        // The wording knows two outcomes: anything proposed other than a rejection, here a
        // delegation, is phrased as an approval.
        EXPECT_EQ(decision.reason(ApprovalActionType::delegated),
            en ? "Approve: Harga produk" : "Setujui Harga produk");
    });
}

// The first two cases have a waiting step but a request that is already settled; in the third the
// request is open but the inbox holds a step of req-2 only.
TEST_F(PendingDecisions, ADecidedRequestOrOneWithoutTheUsersStepIsForbidden)
{
    inBothLanguages([&](Language language) {
        const std::string message = language == Language::english
            ? "This request isn't waiting for your decision."
            : "Permintaan ini tidak menunggu keputusan Anda.";
        // Despite its name, the second value is the id of the request the inbox step belongs to.
        for (const auto &[status, step] :
            {std::pair{"approved", "req-1"}, {"expired", "req-1"}, {"pending", "req-2"}}) {
            start(c.owner);
            scriptInbox(answers::request("req-1", status), {{"rs-1", step}});
            try {
                runTask(PendingDecision::read(backend, "req-1"));
                // Reached only when read() doesn't throw, which would otherwise let the case pass
                // unnoticed.
                ADD_FAILURE() << status;
            } catch (const CallFailed &failure) {
                EXPECT_EQ(failure.code(), "forbidden");
                EXPECT_EQ(failure.message(), message);
            }
            // The refusal comes before the lookup is read, so just two requests are sent.
            EXPECT_EQ(methodsSinceStart(), (QStringList{"approval.request", "approval.inbox"})) << status;
        }
    });

    start(c.owner);
    // A failure from the Head must come through with its own message and not be turned into the
    // "forbidden" one.
    backend->fail("approval.request", "unavailable", "offline");
    EXPECT_EQ(
        failureMessage<CallFailed>([&] { runTask(PendingDecision::read(backend, "req-1")); }), "offline");
}

// Each open() is paired with a result(), which waits for the sheet to close and clears it away
// before another one opens.
class DecisionSheets : public PendingDecisions {
protected:
    DecisionSheet *open(ApprovalActionType proposed, std::optional<QString> comments = {})
    {
        // The task stays unfinished while the sheet is open, so it is kept in a member and the
        // test can go on to click in the sheet.
        shown.emplace(approvals::showDecisionSheet(root, pending(), proposed, std::move(comments)));
        DecisionSheet *sheet = nullptr;
        spinUntil([&] {
            sheet = window->findChild<DecisionSheet *>("decisionSheet");
            return sheet && sheet->isVisible();
        });
        return sheet;
    }

    std::optional<DecisionResult> result()
    {
        // The task is moved out and the member cleared before waiting, so an outcome can be
        // fetched once per open(). Calling this without an open sheet would dereference an empty
        // optional.
        auto waiting = std::move(*shown);
        shown.reset();
        auto closed = runTask(std::move(waiting));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed sheet goes
        return closed;
    }

    // Joins the selected index, the comment field's label and the confirm button's label, so one
    // comparison covers the parts that change together: "1 Alasan / Tolak" is reject with a
    // reason.
    static std::string state(const DecisionSheet *sheet)
    {
        return (QString::number(sheet->findChild<AppSegmented *>("decisionChoice")->selected()) + " "
            + sheet->findChild<AppField *>("decisionComments")->label() + " / "
            + sheet->findChild<AppButton *>("decisionConfirm")->label())
            .toStdString();
    }

    std::optional<QCoro::Task<std::optional<DecisionResult>>> shown;
};

// Comments passed in must fill the field whatever was proposed, and closing the sheet must give
// nothing even though the field holds text.
TEST_F(DecisionSheets, StartsAtRejectOnlyWhenRejectIsProposed)
{
    start(c.owner);
    const std::vector<std::pair<ApprovalActionType, std::string>> cases = {
        {ApprovalActionType::approved, "0 Komentar (opsional) / Setujui"},
        {ApprovalActionType::rejected, "1 Alasan / Tolak"},
        {ApprovalActionType::delegated, "0 Komentar (opsional) / Setujui"},
        {ApprovalActionType::commented, "0 Komentar (opsional) / Setujui"},
    };
    for (const auto &[proposed, expected] : cases) {
        DecisionSheet *sheet = open(proposed, "dari konsol");
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(state(sheet), expected);
        EXPECT_EQ(sheet->findChild<AppField *>("decisionComments")->text(), "dari konsol");
        press(sheet, "decisionClose");
        EXPECT_EQ(result(), std::nullopt);
    }
}

TEST_F(DecisionSheets, ShowsTheRequestAsRecordedAndFollowsTheChoice)
{
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        start(c.owner);
        DecisionSheet *sheet = open(ApprovalActionType::approved);
        ASSERT_NE(sheet, nullptr);
        // The title is searched for in the window rather than in the sheet's own widget.
        EXPECT_EQ(textOf(window.get(), "title"), "Harga produk");
        EXPECT_EQ(textOf(sheet, "sheetFrom"),
            en ? "From Budi · Step 1 of 2 · Pemilik" : "Dari Budi · Langkah 1 dari 2 · Pemilik");
        EXPECT_EQ(textOf(sheet, "sheetNotes"), "Harga teh naik");
        // Only the fields the action labels are listed; the request's "unit" stays out.
        EXPECT_EQ(textsOf(sheet, "factLabel"), (QStringList{"Nama", "Harga"}));
        EXPECT_EQ(textsOf(sheet, "factValue"), (QStringList{"Teh", "15000"}));
        EXPECT_EQ(textOf(sheet, "sheetNote"),
            en ? "As recorded on the head" : "Seperti yang tercatat di kepala toko");
        auto *choice = sheet->findChild<AppSegmented *>("decisionChoice");
        EXPECT_EQ(choice->segments(), (QStringList{en ? "Approve" : "Setujui", en ? "Reject" : "Tolak"}));
        EXPECT_EQ(sheet->findChild<AppButton *>("decisionClose")->label(), en ? "Close" : "Tutup");

        // Switching to reject and back has to change both labels each time, so they follow the
        // current choice and not the proposed action.
        QTest::mouseClick(choice->segment(1), Qt::LeftButton);
        EXPECT_EQ(state(sheet), en ? "1 Reason / Reject" : "1 Alasan / Tolak");
        QTest::mouseClick(choice->segment(0), Qt::LeftButton);
        EXPECT_EQ(state(sheet), en ? "0 Comments (optional) / Approve" : "0 Komentar (opsional) / Setujui");
        press(sheet, "decisionClose");
        // Fetches the outcome without checking it, so that the task ends and the sheet is gone
        // before the next language starts.
        result();
    });
}

TEST_F(DecisionSheets, ClosesWithTheChoiceAndTrimmedCommentsOrNone)
{
    start(c.owner);
    DecisionSheet *sheet = open(ApprovalActionType::delegated);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<AppSegmented *>("decisionChoice")->segment(1), Qt::LeftButton);
    press(sheet, "decisionConfirm"); // Reject with an empty field
    // A rejection without a reason is accepted and gives no comments rather than an empty text.
    // The choice made in the sheet also wins over the proposed delegation.
    EXPECT_EQ(result(), (DecisionResult{ApprovalActionType::rejected, std::nullopt}));

    sheet = open(ApprovalActionType::approved);
    ASSERT_NE(sheet, nullptr);
    QPlainTextEdit *edit = sheet->findChild<AppField *>("decisionComments")->textEdit();
    // Types spaces, a line break and another space. Trimming leaves nothing, so the result must
    // equal that of an untouched field.
    QTest::keyClicks(edit, "   ");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, " ");
    press(sheet, "decisionConfirm");
    EXPECT_EQ(result(), (DecisionResult{ApprovalActionType::approved, std::nullopt}));

    sheet = open(ApprovalActionType::rejected, "  Harga salah \n");
    ASSERT_NE(sheet, nullptr);
    press(sheet, "decisionConfirm");
    // Trimming removes the spaces and line break at both ends and keeps the one between the words.
    EXPECT_EQ(result(), (DecisionResult{ApprovalActionType::rejected, "Harga salah"}));

    sheet = open(ApprovalActionType::approved);
    ASSERT_NE(sheet, nullptr);
    // Escape must end the sheet like the close button, without a decision, although approve was
    // selected.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(result(), std::nullopt);
}

} // namespace
} // namespace kuvra::testing
