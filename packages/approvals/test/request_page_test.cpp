/*
 * Drives the page of one approval request through a fake backend and checks what it shows, which
 * calls it sends and what the user is told. A test signs someone in with start, queues the request
 * and inbox answers with script, opens the page and presses its buttons. The request supplies the
 * texts and history, while the inbox entries decide which step the user may act on. Answers,
 * deferrals and refusals have to be set before the read or press that meets them. Calls, prompts
 * and snack bars are then compared, after spinning the event loop where the result comes later.
 */
#include "approval_screen_fixture.h"

#include "approval/approval_decision.h"
#include "approval/approval_request.h"

#include "ui/atoms/app_button.h"
#include "ui/molecules/app_field.h"

#include "sync/bytes.h"
#include "sync/crypto_util.h"

#include <QLabel>
#include <QLineEdit>

namespace kuvra::testing {
namespace {

class RequestPages : public ApprovalScreens {
protected:
    // The request and its inbox: each entry a step id of the request given.
    void script(const Json &request, std::vector<std::pair<const char *, const char *>> inbox)
    {
        // The answers go in before openRequest, because opening the page is what reads them.
        backend->answer("approval.request", answers::requestAnswer(request));
        // Entries keep the order given, which matters: the page acts on the last one that belongs
        // to its request.
        Json entries = Json::array();
        for (const auto &[stepId, requestId] : inbox)
            entries.push_back(answers::inboxEntry(
                answers::request(requestId), answers::step(stepId, requestId, 1, "p-owner")));
        backend->answer("approval.inbox", entries);
    }

    // Gives each action as "objectName=label", such as "approve=Setujui", in the order of the
    // widget tree, so a comparison checks presence, order and language at once. A page without the
    // action bar gives an empty list.
    static QStringList buttonsOf(const QWidget *page)
    {
        QStringList names;
        if (const auto *bar = page->findChild<QWidget *>("requestActions")) {
            for (const auto *button : bar->findChildren<AppButton *>())
                names.append(button->objectName() + "=" + button->label());
        }
        return names;
    }

    // The argument of the one "approval.decide" call, once it has arrived.
    Json decided()
    {
        // EXPECT rather than ASSERT, since ASSERT macros only compile in functions returning void.
        // On a timeout the loop finds no match and the empty value at the end is returned.
        EXPECT_TRUE(spinUntil([&] { return methodsSinceStart().contains("approval.decide"); }));
        for (const auto &arrival : arrivedSinceStart()) {
            if (arrival.method == "approval.decide") {
                // A decision travels as a plain call, so its name is looked up without the "!"
                // that approval.cancel and approval.comment carry in these lists.
                EXPECT_FALSE(arrival.command);
                return arrival.arguments;
            }
        }
        return {};
    }
};

TEST_F(RequestPages, ShowsTheRequestItsStepsAndHistoryInBothLanguages)
{
    start(c.owner);
    // Scripted once but read in both language passes: the same answers serve each opening of the
    // page.
    script(answers::request(), {{"rs-1", "req-1"}});
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        QWidget *page = openRequest("req-1");
        EXPECT_EQ(stack->findChild<QLabel *>("pageTitle")->text(), "Harga produk");
        EXPECT_EQ(textOf(page, "requestStatus"), en ? "In progress" : "Diproses");
        EXPECT_EQ(
            textOf(page, "requestFrom"), en ? "From Budi · Step 1 of 2" : "Dari Budi · Langkah 1 dari 2");
        EXPECT_EQ(textOf(page, "requestNotes"), "Harga teh naik");
        EXPECT_EQ(textOf(page, "detailsHeading"), en ? "Details" : "Rincian");
        EXPECT_EQ(textsOf(page, "factLabel"), (QStringList{"Nama", "Harga"}));
        EXPECT_EQ(textsOf(page, "factValue"), (QStringList{"Teh", "15000"}));
        EXPECT_EQ(textOf(page, "stepsHeading"), en ? "Steps" : "Langkah");
        // The holder: delegated_to, else escalated_to, else assigned_to.
        EXPECT_EQ(textsOf(page, "stepTitle"), (QStringList{"Pemilik · Ani", "Citra"}));
        EXPECT_EQ(textsOf(page, "stepStatus"),
            (QStringList{en ? "Pending" : "Menunggu", en ? "Pending" : "Menunggu"}));
        EXPECT_EQ(textOf(page, "historyHeading"), en ? "History" : "Riwayat");
        EXPECT_EQ(textsOf(page, "historyTitle"),
            (QStringList{en ? "Budi submitted" : "Budi mengajukan",
                en ? "System sent a reminder" : "Sistem mengingatkan"}));
        // There are two history entries but one comment, so an entry without a comment adds no
        // empty label.
        EXPECT_EQ(textsOf(page, "historyComments"), QStringList{"Tolong cepat"});
        // Local time, seven hours east of UTC.
        EXPECT_EQ(textsOf(page, "historyTime"),
            en ? (QStringList{"5/1/24 10:00", "5/2/24 23:30"})
               : (QStringList{"01/05/24 10:00", "02/05/24 23:30"}));
        // Ani is not the requester, so there is no cancelRequest here.
        EXPECT_EQ(buttonsOf(page),
            en ? (QStringList{"comment=Comment", "delegate=Delegate", "reject=Reject", "approve=Approve"})
               : (QStringList{"comment=Komentar", "delegate=Wakilkan", "reject=Tolak", "approve=Setujui"}));
    });
    // One request read and one inbox read for each language, in that order; showing the page sends
    // nothing else.
    EXPECT_EQ(methodsSinceStart(),
        (QStringList{"approval.request", "approval.inbox", "approval.request", "approval.inbox"}));
    EXPECT_EQ(arrivedSinceStart()[0].arguments, Json({{"id", "req-1"}}));
}

TEST_F(RequestPages, ADecidedRequestHasNoStepCountAndNoActions)
{
    start(c.owner);
    // The inbox still lists rs-1 for this request, so the missing actions come from the approved
    // status and not from an empty inbox.
    script(answers::request("req-1", "approved"), {{"rs-1", "req-1"}});
    inBothLanguages([&](Language language) {
        QWidget *page = openRequest("req-1");
        EXPECT_EQ(textOf(page, "requestStatus"), language == Language::english ? "Approved" : "Disetujui");
        EXPECT_EQ(textOf(page, "requestFrom"), language == Language::english ? "From Budi" : "Dari Budi");
        EXPECT_EQ(page->findChild<QWidget *>("requestActions"), nullptr);
    });
}

TEST_F(RequestPages, WithoutAnApprovalKeyOrCertificateTheInboxIsNotRead)
{
    // Each pass switches off one of the two options, showing that either one alone is enough to
    // keep the inbox from being read.
    for (const FakeApprovalBackend::Options options :
        {FakeApprovalBackend::Options{false, true}, FakeApprovalBackend::Options{true, false}}) {
        start(c.admin, options); // Budi, the requester
        // The inbox answer is there to be had. Were it read, the step's buttons would appear and
        // the comment would carry "step".
        script(answers::request(), {{"rs-1", "req-1"}});
        QWidget *page = openRequest("req-1");
        EXPECT_EQ(methodsSinceStart(), QStringList{"approval.request"});
        EXPECT_EQ(buttonsOf(page), (QStringList{"comment=Komentar", "cancelRequest=Batalkan permintaan"}));

        press(page, "comment");
        QDialog *asked = dialog("askDialog");
        ASSERT_NE(asked, nullptr);
        // The spaces around the text are typed on purpose: the call below must carry "Sudah dicek"
        // without them.
        QTest::keyClicks(asked->findChild<AppField *>("askField")->lineEdit(), "  Sudah dicek  ");
        press(asked, "askSend");
        ASSERT_TRUE(spinUntil([&] { return methodsSinceStart().contains("!approval.comment"); }));
        // No step of the user's: the comment goes without one.
        EXPECT_EQ(arrivedSinceStart().back().arguments, Json({{"id", "req-1"}, {"comments", "Sudah dicek"}}));
    }
}

TEST_F(RequestPages, ApproveSignsAndSendsOneDecisionCallForTheLastInboxStep)
{
    start(c.owner);
    // Tells the choice of step apart from simpler ones: the first match would be rs-1 and the last
    // entry rs-8, but the last entry of req-1 is rs-2.
    script(answers::request(), {{"rs-1", "req-1"}, {"rs-9", "req-2"}, {"rs-2", "req-1"}, {"rs-8", "req-3"}});
    QWidget *page = openRequest("req-1");
    // The clock is set before the press because the decision takes its time from it: 2024-05-01
    // 03:00:05.678 UTC.
    clock->set(1714532405678);
    press(page, "approve");
    const Json argument = decided();

    // The expected decision is built from the test's own values, not from the call. Its signing
    // bytes are what the signature is checked against, so a signature made over other bytes fails
    // even if the JSON looks right.
    const ApprovalDecision rebuilt{
        .action = ApprovalActionType::approved,
        .request = "req-1",
        .step = "rs-2",
        .subject = requestSubject(ApprovalRequest::fromJson(answers::request())),
        .actor = "p-owner",
        .at = Timestamp(std::chrono::milliseconds(1714532405678)),
    };
    // The signed envelope is the only entry of the argument. Inside it, "decision" holds the
    // signed fields, beside "key" and "sig".
    ASSERT_EQ(argument.size(), 1u);
    const Json &sent = argument["decision"];
    EXPECT_EQ(sent["decision"], rebuilt.toJson());
    EXPECT_EQ(sent["key"], "owner-1");
    EXPECT_TRUE(verifyP256(c.ownerApprover.certificate.key, rebuilt.signingBytes(),
        bytes::fromBase64Url(sent["sig"].get<std::string>())));
    EXPECT_EQ(backend->keys().prompts(), QStringList{"Setujui Harga produk"}); // nothing asked before it
    ASSERT_TRUE(spinUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), "Keputusan tercatat");
    EXPECT_EQ(methodsSinceStart(), (QStringList{"approval.request", "approval.inbox", "approval.decide"}));

    setAppLanguage(Language::english);
    // A new start gives fresh records, so the prompts below hold the English one alone. The
    // language is switched first, so the page is built in English.
    start(c.owner);
    script(answers::request(), {{"rs-1", "req-1"}});
    page = openRequest("req-1");
    press(page, "approve");
    // Called for its wait and its checks; the returned argument is not needed here.
    decided();
    EXPECT_EQ(backend->keys().prompts(), QStringList{"Approve: Harga produk"});
    ASSERT_TRUE(spinUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), "Decision recorded");
}

TEST_F(RequestPages, ARefusedPresenceSendsNothing)
{
    start(c.owner);
    script(answers::request(), {{"rs-1", "req-1"}});
    // Must come before the press, since approving asks for the user's presence at once.
    backend->keys().setPresenceRefused(true);
    QWidget *page = openRequest("req-1");
    press(page, "approve");
    // The snack bar marks the end of the attempt. Checking the calls before it appeared could miss
    // a decision sent late.
    ASSERT_TRUE(spinUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), "DeviceKeyCancelled: The user cancelled");
    // The prompt is recorded even though it was refused.
    EXPECT_EQ(backend->keys().prompts(), QStringList{"Setujui Harga produk"});
    EXPECT_EQ(methodsSinceStart(), (QStringList{"approval.request", "approval.inbox"}));
}

TEST_F(RequestPages, RejectAsksForAReasonThatMayBeEmpty)
{
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        // Started anew for each language, so the count of decide calls and the list of prompts at
        // the end cover one pass only.
        start(c.owner);
        script(answers::request(), {{"rs-1", "req-1"}});
        QWidget *page = openRequest("req-1");

        // First round: closing the dialog must send nothing. The single decide call counted at the
        // end proves it, as a call from this round would make two.
        press(page, "reject");
        QDialog *closed = dialog("askDialog");
        ASSERT_NE(closed, nullptr);
        press(closed, "askClose");
        // Waits until the first dialog is gone; otherwise the next lookup by the same name could
        // find the old one.
        ASSERT_TRUE(spinUntil([&] { return !window->findChild<QDialog *>("askDialog"); }));

        press(page, "reject");
        QDialog *asked = dialog("askDialog");
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(textOf(asked, "askTitle"), en ? "Reject" : "Tolak");
        EXPECT_EQ(asked->findChild<AppField *>("askField")->label(), en ? "Reason" : "Alasan");
        EXPECT_EQ(asked->findChild<AppButton *>("askClose")->label(), en ? "Close" : "Tutup");
        EXPECT_EQ(asked->findChild<AppButton *>("askSend")->label(), en ? "Send" : "Kirim");
        press(asked, "askSend");
        // The outer "decision" is the signed envelope and the inner one the decision itself.
        const Json sent = decided()["decision"]["decision"];
        EXPECT_EQ(sent["action"], "rejected");
        EXPECT_EQ(sent["comments"], ""); // an empty reason still goes
        EXPECT_EQ(backend->keys().prompts(), QStringList{en ? "Reject: Harga produk" : "Tolak Harga produk"});
        EXPECT_EQ(methodsSinceStart().count("approval.decide"), 1);
    });
}

TEST_F(RequestPages, TheRequesterCancelsAndCommentsWithDeviceSignedCommands)
{
    start(c.admin); // Budi asked, and holds step rs-1
    // The page takes its step from the inbox answer, so rs-1 brings the three decision buttons
    // beside the requester's own cancelRequest.
    script(answers::request(), {{"rs-1", "req-1"}});
    QWidget *page = openRequest("req-1");
    EXPECT_EQ(buttonsOf(page),
        (QStringList{"comment=Komentar", "cancelRequest=Batalkan permintaan", "delegate=Wakilkan",
            "reject=Tolak", "approve=Setujui"}));

    press(page, "cancelRequest");
    QDialog *asked = dialog("askDialog");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked, "askTitle"), "Batalkan permintaan");
    EXPECT_EQ(asked->findChild<AppField *>("askField")->label(), "Alasan");
    QTest::keyClicks(asked->findChild<AppField *>("askField")->lineEdit(), " salah harga ");
    press(asked, "askSend");
    ASSERT_TRUE(spinUntil([&] { return methodsSinceStart().contains("!approval.cancel"); }));
    // The typed " salah harga " arrives trimmed.
    EXPECT_EQ(arrivedSinceStart().back().arguments, Json({{"id", "req-1"}, {"reason", "salah harga"}}));

    press(page, "comment");
    asked = dialog("askDialog");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked, "askTitle"), "Komentar");
    EXPECT_EQ(asked->findChild<AppField *>("askField")->label(), "Komentar");
    press(asked, "askSend");
    ASSERT_TRUE(spinUntil([&] { return methodsSinceStart().contains("!approval.comment"); }));
    // An empty comment is sent as well. With an inbox step at hand the call names it, here rs-1,
    // unlike the comment of a user whose inbox was not read.
    EXPECT_EQ(
        arrivedSinceStart().back().arguments, Json({{"id", "req-1"}, {"comments", ""}, {"step", "rs-1"}}));
    EXPECT_EQ(snackBar(), ""); // neither says anything on success
}

TEST_F(RequestPages, TheDelegatePickerLeavesOutTheUserAndTheRequester)
{
    start(c.owner); // Ani; Budi asked
    script(answers::request(), {{"rs-1", "req-1"}});
    QWidget *page = openRequest("req-1");

    press(page, "delegate");
    QDialog *picker = dialog("pickApprover");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(textOf(picker, "pickTitle"), "Wakilkan kepada");
    QStringList options;
    for (const auto *option : picker->findChildren<AppButton *>("pickOption"))
        options.append(option->label());
    // Ani is the user and Budi the requester, which leaves Citra.
    EXPECT_EQ(options, QStringList{"Citra"});
    // Dismissing the picker ends the action before any presence prompt: the person is chosen first
    // and the signature asked for after.
    picker->reject();
    ASSERT_TRUE(spinUntil([&] { return !window->findChild<QDialog *>("pickApprover"); }));
    EXPECT_TRUE(backend->keys().prompts().isEmpty());

    press(page, "delegate");
    picker = dialog("pickApprover");
    ASSERT_NE(picker, nullptr);
    // Picking a person sends the decision directly, with no further dialog.
    press(picker, "pickOption");
    const Json sent = decided()["decision"]["decision"];
    EXPECT_EQ(sent["action"], "delegated");
    // The id of Citra, the one option offered.
    EXPECT_EQ(sent["delegate_to"], "p-x");
    // A delegation leaves the field out, whereas a rejection without a reason sends it as an empty
    // string.
    EXPECT_FALSE(sent.contains("comments"));
    EXPECT_EQ(backend->keys().prompts(), QStringList{"Wakilkan Harga produk"});
}

TEST_F(RequestPages, AStepThatMayNotBeDelegatedOffersNoDelegate)
{
    start(c.owner);
    backend->answer("approval.request", answers::requestAnswer(answers::request()));
    // Built by hand because script has no way to change a step. Only can_delegate differs from the
    // steps it makes, so the missing button is due to that flag.
    Json step = answers::step("rs-1", "req-1", 1, "p-owner");
    step["can_delegate"] = false;
    backend->answer("approval.inbox", Json::array({answers::inboxEntry(answers::request(), step)}));
    QWidget *page = openRequest("req-1");
    EXPECT_EQ(buttonsOf(page), (QStringList{"comment=Komentar", "reject=Tolak", "approve=Setujui"}));
}

TEST_F(RequestPages, APageClosedWhileItsDecisionIsOnTheWayShowsNothing)
{
    start(c.owner);
    script(answers::request(), {{"rs-1", "req-1"}});
    // Holds the answer back so that the page can be closed between the sending and the reply.
    DeferredAnswer sending = backend->defer("approval.decide");
    QWidget *page = openRequest("req-1");
    press(page, "approve");
    // The call has to be under way before the pop, or the test would only cover a page closed
    // before sending.
    ASSERT_TRUE(spinUntil([&] { return sending.asked(); }));
    stack->pop();
    // Carries out pending deleteLater calls now, so that the answer does not reach a page still
    // waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sending.resolve(Json::object());
    // Nothing is expected to happen, so there is no condition to spin on; the short wait lets a
    // late continuation run.
    QTest::qWait(20);
    EXPECT_EQ(snackBar(), "");
    EXPECT_EQ(stack->depth(), 0);
}

TEST_F(RequestPages, FollowsChangeNoticesAndShowsAFailedReadAsUnreachable)
{
    start(c.owner);
    // Only the request read fails. The inbox answers normally with no entries, so the failure view
    // is due to the request alone.
    backend->fail("approval.request", "unavailable", "offline");
    backend->answer("approval.inbox", Json::array());
    QWidget *page = openRequest("req-1");
    EXPECT_NE(page->findChild<QWidget *>("watchedFailure"), nullptr);

    // Queued before the notice, because the notice starts the read that takes it. The same page
    // then replaces its failure view without being reopened.
    backend->answer("approval.request", answers::requestAnswer(answers::request("req-1", "rejected")));
    backend->notify({"approval"});
    ASSERT_TRUE(spinUntil([&] { return textOf(page, "requestStatus") == "Ditolak"; }));
    EXPECT_EQ(page->findChild<QWidget *>("requestActions"), nullptr);
}

} // namespace
} // namespace kuvra::testing
