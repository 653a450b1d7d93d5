/*
 * Drives the approval page the way a person would, by tab title and mouse click, against a
 * scripted backend, and checks the tabs, rows, messages and backend calls that follow. A test
 * calls start() for a device, scripts the answers, opens the page and then selects tabs; start()
 * has to come first because it makes the backend, the window and the root the page is put into.
 * Answers are scripted before the page opens, since the page and its tabs ask for them while
 * loading. Widgets are found by object name, so renaming one in the page breaks the lookups here.
 */
#include "approval_screen_fixture.h"

#include "approvals/approval_page.h"
#include "approvals/flow_editor.h"
#include "approvals/request_page.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_card.h"

#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QVBoxLayout>

namespace kuvra::testing {
namespace {

namespace pageAnswers {

// The two flows differ in what their rows must fall back on. flow-1 has two steps and an
// entity_type that answers::actions() labels, so its row reads "Harga produk" with 2 steps. flow-2
// leaves out steps, and "hr.leave" has no entry among the actions, so its row shows the raw type,
// 0 steps and the inactive mark.
Json flows()
{
    return Json::parse(R"([
      {"id": "flow-1", "name": "Harga", "code": "pos_saveProduct_1", "entity_type": "pos.saveProduct",
       "created_at": "2024-05-01T03:00:00Z",
       "steps": [{"id": "st-1", "flow_id": "flow-1", "step_order": 1, "name": "Pemilik", "approver_type": "role",
                  "approver_role": "owner"},
                 {"id": "st-2", "flow_id": "flow-1", "step_order": 2, "name": "Budi", "approver_type": "user",
                  "approver_id": "p-admin"}]},
      {"id": "flow-2", "name": "Cuti lama", "code": "hr_leave_1", "entity_type": "hr.leave", "is_active": false,
       "created_at": "2024-05-01T03:00:00Z"}])");
}

// Covers the three ways a row can name its flow: dl-1 has no flow_id and stands for all flows,
// dl-2 names a known flow, and dl-3 names one that no answer contains. p-gone is likewise unknown
// to the approvers, so dl-3 shows both of its ids as they are.
Json delegates()
{
    return Json::parse(R"([
      {"id": "dl-1", "delegator_id": "p-owner", "delegate_id": "p-admin", "valid_from": "2024-05-01",
       "valid_until": "2024-05-08", "reason": "Cuti", "created_at": "2024-05-01T03:00:00Z"},
      {"id": "dl-2", "delegator_id": "p-owner", "delegate_id": "p-x", "flow_id": "flow-1",
       "valid_from": "2024-06-01T00:00:00Z", "valid_until": "2024-06-02", "created_at": "2024-05-01T03:00:00Z"},
      {"id": "dl-3", "delegator_id": "p-owner", "delegate_id": "p-gone", "flow_id": "flow-9",
       "valid_from": "2024-07-01", "valid_until": "2024-07-02", "created_at": "2024-05-01T03:00:00Z"}])");
}

// Dewi appears in none of the approver answers, so a "Dewi" row can come from this ask alone.
Json asks()
{
    return Json::parse(R"([{"name": "Dewi", "device": "phone-d", "key": "AAAA", "roles": ["admin", "finance"]}])");
}

// A request whose details hold none of its change's context fields.
Json bareRequest()
{
    // Replacing metadata as a whole drops the name, the price and the recorded command together,
    // so the row has no facts left to print before the requester.
    Json request = answers::request("req-3", "pending");
    request["metadata"] = Json::object();
    return request;
}

} // namespace pageAnswers

// Adds the page under test to the window that start() builds. It keeps track of one page at a
// time, which openPage() replaces.
class ApprovalPages : public ApprovalScreens {
protected:
    // The Head's answers for the page, except those of methods the test has scripted itself.
    void script(const QSet<QString> &scriptedAlready = {})
    {
        // start() already answers approval.flows with just an id and a name, enough for the lookup
        // it reads. The flows here take that answer's place, so anything asking after script()
        // gets steps, types and dates as well.
        const std::vector<std::pair<QString, Json>> all = {
            {"approval.flows", pageAnswers::flows()},
            {"approval.inbox", Json::array({answers::inboxEntry(
                                   answers::request("req-1"), answers::step("rs-1", "req-1", 1, "p-owner"))})},
            {"approval.requests", Json::array({answers::request("req-2", "approved"), pageAnswers::bareRequest()})},
            {"approval.delegates", pageAnswers::delegates()},
            {"approval.asks", pageAnswers::asks()},
            {"approval.deleteDelegate", Json::object()},
        };
        for (const auto &[method, answer] : all) {
            // A later answer() for a method replaces the earlier one, so without this check the
            // defaults would overwrite what the test set up before calling script().
            if (!scriptedAlready.contains(method))
                backend->answer(method, answer);
        }
    }

    // The page as the section's root, once its lookup has loaded (or failed).
    approvals::ApprovalPage *openPage()
    {
        // A test body that runs once per language opens the page twice on the same root. The
        // earlier page has to go first, or findChild could return its widgets; on the first call
        // page is null and the delete does nothing.
        delete page;
        // The root outlives the pages put into it, and a widget can hold just one layout, so the
        // layout is made on the first call and reused after that.
        if (!root->layout())
            new QVBoxLayout(root);
        page = new approvals::ApprovalPage;
        root->layout()->addWidget(page);
        page->show();
        // Either widget ends the wait, so a failed lookup is seen at once instead of after the
        // time limit. EXPECT is used because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(spinUntil([&] {
            return page->findChild<QTabBar *>("approvalTabs") || page->findChild<QWidget *>("watchedFailure");
        }));
        return page;
    }

    // Null while the page is loading and when its lookup failed, because the tab bar doesn't exist
    // then.
    QTabBar *bar() const { return page->findChild<QTabBar *>("approvalTabs"); }

    // Gives an empty list when there is no tab bar: the bar() test in the loop condition stops it
    // before count() is called.
    QStringList tabTitles() const
    {
        QStringList titles;
        for (int i = 0; bar() && i < bar()->count(); ++i)
            titles.append(bar()->tabText(i));
        return titles;
    }

    // Selects the tab titled title and waits until it shows its list or its failure.
    QWidget *openTab(const QString &title)
    {
        // indexOf() gives -1 for a title that isn't shown, which the next line reports together
        // with the title. Titles are compared as displayed, so callers must pass them in the
        // current language.
        const int index = static_cast<int>(tabTitles().indexOf(title));
        EXPECT_GE(index, 0) << title.toStdString();
        bar()->setCurrentIndex(index);
        QWidget *tab = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            auto *stack = page->findChild<QWidget *>("approvalTabStack");
            // Looks at direct children only, since each tab's own contents may hold further
            // widgets whose names end the same way. Visibility then picks the selected tab out of
            // those in the stack.
            for (auto *candidate : stack->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (candidate->isVisible() && candidate->objectName().endsWith("Tab"))
                    tab = candidate;
            }
            // The tab widget can exist before its data has arrived. Waiting for its body or its
            // failure keeps callers from reading a tab that is still loading.
            return tab
                && (tab->findChild<QWidget *>("tabBody") || tab->findChild<QWidget *>("watchedFailure"));
        }));
        // Rows added to a shown list show a turn later; rows drawn before go once deleted.
        QApplication::processEvents();
        QApplication::processEvents();
        // Deferred deletions are sent explicitly because processEvents() may leave them pending
        // outside a running event loop. Rows replaced during loading would then still be found by
        // findChildren().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab;
    }

    // Reads one named text from each visible card named row, in the order findChildren() gives. A
    // card without that text adds "(none)", so a missing label shows up in the comparison instead
    // of shortening the list.
    static QStringList rowTexts(const QWidget *in, const char *row, const char *text)
    {
        QStringList texts;
        for (const auto *card : in->findChildren<AppCard *>(row)) {
            // A widget counts as visible only when its parents are shown too, so this gives an
            // empty list for a tab that isn't selected.
            if (card->isVisible())
                texts.append(textOf(card, text));
        }
        return texts;
    }

    // Becomes null by itself when the page is destroyed, also when that happens through its
    // parent, so the delete in openPage() can't reach a page that is already gone.
    QPointer<approvals::ApprovalPage> page;
};

// Runs the same checks for four devices, from staff up to an owner with a key. Each pass builds
// its own backend and window through start(), so the calls counted in one pass can't leak into the
// next.
TEST_F(ApprovalPages, TabsAndTheirRequestsFollowWhatTheDeviceMayDo)
{
    // One device and what its page should do. device is a reference into the fixture's company,
    // which outlives the table.
    struct Case {
        const char *who;
        const TestDevice &device;
        FakeApprovalBackend::Options options;
        QStringList tabs;
        // The argument approval.requests must carry. In the table it is true just for the approver
        // who is not an owner; staff and both owners send false.
        bool mine;
        // Whether approval.flows arrives after start(). The read that start() makes itself lies
        // before the mark and doesn't count.
        bool readsFlows;
        // Compared only when the Penyetuju tab is listed. The owner without a key sees that tab
        // and its asks, but not the button.
        bool offersMakeApprover;
    };
    const std::vector<Case> cases = {
        {"staff without a certificate", c.staff, {}, {"Permintaan"}, false, false, false},
        {"an approver who is not an owner", c.admin, {}, {"Masuk", "Permintaan", "Wakil"}, true, true, false},
        {"an owner with a key", c.owner, {}, {"Masuk", "Permintaan", "Alur", "Wakil", "Penyetuju"}, false, true, true},
        {"an owner without a key", c.owner, {false, true}, {"Permintaan", "Alur", "Penyetuju"}, false, true, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.who);
        start(each.device, each.options);
        script();
        page = nullptr;
        openPage();
        EXPECT_EQ(tabTitles(), each.tabs);
        EXPECT_EQ(textOf(page, "approvalTitle"), "Persetujuan");
        QWidget *requests = openTab("Permintaan");
        ASSERT_NE(requests, nullptr);
        // Keeps the arguments of the last approval.requests call. If none arrived it stays empty,
        // and an empty optional is not equal to the expected object, so a missing call fails the
        // test too.
        std::optional<Json> asked;
        for (const auto &arrival : arrivedSinceStart()) {
            if (arrival.method == "approval.requests")
                asked = arrival.arguments;
        }
        EXPECT_EQ(asked, Json({{"mine", each.mine}}));
        EXPECT_EQ(methodsSinceStart().contains("approval.flows"), each.readsFlows);
        if (each.tabs.contains("Penyetuju")) {
            QWidget *approvers = openTab("Penyetuju");
            EXPECT_EQ(rowTexts(approvers, "askRow", "rowTitle"), QStringList{"Dewi"});
            EXPECT_EQ(approvers->findChild<AppButton *>("makeApprover") != nullptr, each.offersMakeApprover);
        }
        // The page goes before the next pass replaces the backend and the window it was built on.
        delete page;
    }
}

// Checks the full text of each tab's rows, once per language. The backend and window are shared by
// both passes while openPage() builds a new page in each, so its texts are made in the language
// being tested.
TEST_F(ApprovalPages, ShowsEachTabsRowsInBothLanguages)
{
    start(c.owner);
    script();
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        openPage();
        EXPECT_EQ(tabTitles(), en ? (QStringList{"Inbox", "Requests", "Flows", "Delegates", "Approvers"})
                                  : (QStringList{"Masuk", "Permintaan", "Alur", "Wakil", "Penyetuju"}));
        EXPECT_EQ(textOf(page, "approvalTitle"), en ? "Approvals" : "Persetujuan");

        QWidget *inbox = openTab(en ? "Inbox" : "Masuk");
        // The title is the label the Head gives for pos.saveProduct, so it stays the same in
        // English; only the page's own words are translated.
        EXPECT_EQ(rowTexts(inbox, "requestCard", "rowTitle"), QStringList{"Harga produk"});
        // The facts follow the action's context_fields. The request's metadata also holds a
        // "unit", which has no field label and therefore must not appear.
        EXPECT_EQ(rowTexts(inbox, "requestCard", "rowSubtitle"),
            QStringList{en ? "Nama: Teh, Harga: 15000 · From Budi" : "Nama: Teh, Harga: 15000 · Dari Budi"});
        EXPECT_EQ(rowTexts(inbox, "requestCard", "rowStatus"), QStringList{en ? "In progress" : "Diproses"});
        screenshot(window.get(), "approval-inbox");

        QWidget *requests = openTab(en ? "Requests" : "Permintaan");
        // A request without facts shows only who asked.
        EXPECT_EQ(rowTexts(requests, "requestCard", "rowSubtitle"),
            (QStringList{en ? "Nama: Teh, Harga: 15000 · From Budi" : "Nama: Teh, Harga: 15000 · Dari Budi",
                en ? "From Budi" : "Dari Budi"}));
        EXPECT_EQ(rowTexts(requests, "requestCard", "rowStatus"),
            (QStringList{en ? "Approved" : "Disetujui", en ? "Pending" : "Menunggu"}));
        screenshot(window.get(), "approval-requests");

        QWidget *flows = openTab(en ? "Flows" : "Alur");
        EXPECT_EQ(rowTexts(flows, "flowRow", "rowTitle"), (QStringList{"Harga", "Cuti lama"}));
        // An active flow carries no mark. flow-1 has no is_active at all, so a missing value has
        // to count as active.
        EXPECT_EQ(rowTexts(flows, "flowRow", "rowSubtitle"),
            en ? (QStringList{"Harga produk · Steps: 2", "hr.leave · Steps: 0 · Inactive"})
               : (QStringList{"Harga produk · 2 langkah", "hr.leave · 0 langkah · Nonaktif"}));
        EXPECT_EQ(flows->findChild<AppButton *>("addFlow")->label(), en ? "Add flow" : "Tambah alur");
        screenshot(window.get(), "approval-flows");

        QWidget *delegates = openTab(en ? "Delegates" : "Wakil");
        // Delegates are named through the approvers in the lookup: p-admin is Budi and p-x is
        // Citra. p-gone isn't among them, so its id is the title.
        EXPECT_EQ(rowTexts(delegates, "delegateRow", "rowTitle"), (QStringList{"Budi", "Citra", "p-gone"}));
        // Dates are expected exactly as the Head sent them, which is why dl-2 keeps its time of
        // day. The reason is added only where there is one, as for dl-1.
        EXPECT_EQ(rowTexts(delegates, "delegateRow", "rowSubtitle"),
            en ? (QStringList{"2024-05-01 to 2024-05-08 · All flows · Cuti",
                     "2024-06-01T00:00:00Z to 2024-06-02 · Harga", "2024-07-01 to 2024-07-02 · flow-9"})
               : (QStringList{"2024-05-01 s.d. 2024-05-08 · Semua alur · Cuti",
                     "2024-06-01T00:00:00Z s.d. 2024-06-02 · Harga", "2024-07-01 s.d. 2024-07-02 · flow-9"}));
        EXPECT_EQ(delegates->findChild<AppIconButton *>("deleteDelegate")->toolTip(), en ? "Delete" : "Hapus");
        EXPECT_EQ(delegates->findChild<AppButton *>("nameDelegate")->label(), en ? "Name a delegate" : "Tunjuk wakil");
        screenshot(window.get(), "approval-delegates");

        QWidget *approvers = openTab(en ? "Approvers" : "Penyetuju");
        EXPECT_EQ(textOf(approvers, "asksHeading"), en ? "Asking to become approvers" : "Meminta menjadi penyetuju");
        EXPECT_EQ(rowTexts(approvers, "askRow", "rowSubtitle"), QStringList{"phone-d"});
        EXPECT_EQ(approvers->findChild<AppButton *>("makeApprover")->label(), en ? "Make approver" : "Jadikan penyetuju");
        EXPECT_EQ(textOf(approvers, "approversHeading"), en ? "Approvers" : "Penyetuju");
        // The note about there being no asks stands in for the list, so it must be absent while
        // Dewi's ask is shown.
        EXPECT_EQ(approvers->findChild<StyledText *>("noAsks"), nullptr);
        // The roles come from certificates the test company makes, so the expected subtitles are
        // taken from a lookup read afresh through the same backend.
        const auto lookup = runTask(approvals::ApprovalLookup::read(backend));
        QStringList names;
        QStringList roles;
        for (const auto &[person, certificate] : lookup->approvers) {
            names.append(certificate.name);
            roles.append(certificate.roles.join(", "));
        }
        // Pins the names to literals before they are compared with the rows; two empty lists would
        // otherwise match. The Head sends Citra, Budi, Ani, so this also checks that the approvers
        // are put in order of name.
        EXPECT_EQ(names, (QStringList{"Ani", "Budi", "Citra"}));
        EXPECT_EQ(rowTexts(approvers, "approverRow", "rowTitle"), names);
        EXPECT_EQ(rowTexts(approvers, "approverRow", "rowSubtitle"), roles);
        screenshot(window.get(), "approval-approvers");
    });
}

// Each list is empty here, while approval.approvers keeps the three certificates from start().
// That is why the last tab has to show its approvers where the other four show a text.
TEST_F(ApprovalPages, EmptyListsSayWhyAndTheApproversStillShow)
{
    start(c.owner);
    const QSet<QString> empty{"approval.inbox", "approval.requests", "approval.flows", "approval.delegates",
        "approval.asks"};
    for (const QString &method : empty)
        backend->answer(method, Json::array());
    // The same set that was answered with empty arrays is passed on, so script() adds just the
    // answer for approval.deleteDelegate.
    script(empty);
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        openPage();
        const std::vector<std::pair<QString, QString>> empties = {
            {en ? "Inbox" : "Masuk",
                en ? "Nothing is waiting for your approval." : "Tidak ada yang menunggu persetujuan Anda."},
            {en ? "Requests" : "Permintaan", en ? "No requests yet." : "Belum ada permintaan."},
            {en ? "Flows" : "Alur",
                en ? "No flows yet. Without a flow, changes apply straight away."
                   : "Belum ada alur. Tanpa alur, perubahan langsung berlaku."},
            {en ? "Delegates" : "Wakil", en ? "You haven't named a delegate yet." : "Anda belum menunjuk wakil."},
        };
        for (const auto &[tab, text] : empties)
            EXPECT_EQ(textOf(openTab(tab), "emptyText"), text) << tab.toStdString();
        QWidget *approvers = openTab(en ? "Approvers" : "Penyetuju");
        // This tab has two parts, so an empty list of asks must not put the general empty state in
        // place of the approvers.
        EXPECT_EQ(approvers->findChild<QWidget *>("empty"), nullptr);
        EXPECT_EQ(approvers->findChild<StyledText *>("asksHeading"), nullptr);
        EXPECT_EQ(textOf(approvers, "noAsks"),
            en ? "No devices are asking to become approvers." : "Tidak ada perangkat yang meminta menjadi penyetuju.");
        EXPECT_EQ(textOf(approvers, "approversHeading"), en ? "Approvers" : "Penyetuju");
        EXPECT_EQ(rowTexts(approvers, "approverRow", "rowTitle"), (QStringList{"Ani", "Budi", "Citra"}));
        screenshot(window.get(), "approval-approvers-no-asks");
    });
}

// A notice must refresh what is on screen without repeating requests and without moving the user
// to another tab.
TEST_F(ApprovalPages, ANoticeLoadsTheLookupAndTheShownTabAgainOnce)
{
    start(c.owner);
    script();
    openPage();
    QWidget *delegates = openTab("Wakil");
    EXPECT_EQ(rowTexts(delegates, "delegateRow", "rowTitle").size(), 3);
    // Remembers how many calls had arrived, so that the loads made while opening the page are left
    // out of the counts below.
    const auto before = backend->methods().size();
    // The answer shrinks from three delegates to one after the tab has loaded. The rows can then
    // change to just "Budi" only through a new request.
    backend->answer("approval.delegates", Json::array({pageAnswers::delegates()[0]}));
    backend->notify({"approval"});
    ASSERT_TRUE(spinUntil([&] { return rowTexts(delegates, "delegateRow", "rowTitle") == QStringList{"Budi"}; }));
    // Let whatever else the notice started arrive.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    // mid() keeps the calls made after the notice. approval.delegates stands for the shown tab's
    // reload, and approval.actions for the lookup's, since reading the lookup sends it.
    EXPECT_EQ(backend->methods().mid(static_cast<qsizetype>(before)).count("approval.delegates"), 1);
    EXPECT_EQ(backend->methods().mid(static_cast<qsizetype>(before)).count("approval.actions"), 1);
    EXPECT_EQ(bar()->tabText(bar()->currentIndex()), "Wakil") << "the chosen tab stays chosen";
}

// A tab's failure must stay inside that tab: the others load as usual and the page keeps its tab
// bar.
TEST_F(ApprovalPages, AFailedTabLoadShowsTheFailureInThatTabOnly)
{
    start(c.owner);
    backend->fail("approval.delegates", "failed", "Head down");
    // Naming the method here keeps script() from answering it, which leaves the scripted failure
    // in place.
    script({"approval.delegates"});
    openPage();
    QWidget *delegates = openTab("Wakil");
    EXPECT_NE(delegates->findChild<QWidget *>("watchedFailure"), nullptr);
    // Naming a delegate doesn't depend on the list, so the button has to stay when the list can't
    // be loaded.
    EXPECT_NE(delegates->findChild<AppButton *>("nameDelegate"), nullptr);
    QWidget *flows = openTab("Alur");
    EXPECT_EQ(flows->findChild<QWidget *>("watchedFailure"), nullptr);
    EXPECT_EQ(rowTexts(flows, "flowRow", "rowTitle").size(), 2);
    // Searches the whole page, hidden tabs included, so a failure in a tab that isn't selected
    // would be counted too.
    EXPECT_EQ(page->findChildren<QWidget *>("watchedFailure").size(), 1);
}

// The first ask has no name, the second has a number where the device's text belongs. Both must
// end in the tab's failure, with no half-filled row and no claim that nobody is asking.
TEST_F(ApprovalPages, AnAskWithoutANameOrDeviceFailsTheApproversTab)
{
    for (const char *ask : {R"({"device": "phone-d", "key": "AAAA"})", R"({"name": "Dewi", "device": 7})"}) {
        SCOPED_TRACE(ask);
        start(c.owner);
        backend->answer("approval.asks", Json::array({Json::parse(ask)}));
        script({"approval.asks"});
        page = nullptr;
        openPage();
        QWidget *approvers = openTab("Penyetuju");
        EXPECT_NE(approvers->findChild<QWidget *>("watchedFailure"), nullptr);
        EXPECT_EQ(approvers->findChild<QWidget *>("askRow"), nullptr);
        delete page;
    }
}

// The first half checks a deletion that succeeds, the second one the Head refuses. In both the
// rows stay, because the list changes with the Head's notice and not with the click.
TEST_F(ApprovalPages, DeletingADelegateSendsAtOnceAndSaysNothingUnlessItFails)
{
    start(c.owner);
    script();
    openPage();
    QWidget *delegates = openTab("Wakil");
    // Rows follow the order of the answer, so index 1 is dl-2, the id expected in the command
    // below.
    QTest::mouseClick(delegates->findChildren<AppIconButton *>("deleteDelegate").at(1), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return methodsSinceStart().contains("!approval.deleteDelegate"); }));
    // This condition is never true, so the call simply runs the event loop for 50 ms. A dialog, a
    // message or a further request caused by the deletion would turn up in that time.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    const auto arrived = arrivedSinceStart();
    // Looking at the last arrival also shows that nothing was requested after the command, such as
    // a reload of the list.
    EXPECT_EQ(arrived.back(), (FakeApprovalBackend::Arrival{true, "approval.deleteDelegate", {{"id", "dl-2"}}}));
    EXPECT_EQ(window->findChild<QDialog *>(), nullptr);
    EXPECT_EQ(snackBar(), "");
    EXPECT_EQ(rowTexts(delegates, "delegateRow", "rowTitle").size(), 3) << "the row goes with the notice";

    // Replaces the empty success answer from script(), so the next click is refused and the Head's
    // message has to reach the snack bar.
    backend->fail("approval.deleteDelegate", "forbidden", "Not yours");
    QTest::mouseClick(delegates->findChildren<AppIconButton *>("deleteDelegate").at(0), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return snackBar() == "Not yours"; }));
    EXPECT_EQ(rowTexts(delegates, "delegateRow", "rowTitle").size(), 3);
}

// Clicks through to a request, an existing flow and a new flow. Each page is popped before the
// next click, because the tabs lie underneath it.
TEST_F(ApprovalPages, RowsOpenTheirPagesInTheSection)
{
    start(c.owner);
    script();
    openPage();
    QWidget *requests = openTab("Permintaan");
    // The first row is req-2, since script() lists it ahead of the bare request.
    QTest::mouseClick(requests->findChildren<AppCard *>("requestCard").at(0), Qt::LeftButton);
    // The section's root isn't counted in the depth: one opened page gives 1.
    ASSERT_EQ(stack->depth(), 1);
    auto *request = qobject_cast<approvals::RequestPage *>(stack->top());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->id(), "req-2");
    stack->pop();

    QWidget *flows = openTab("Alur");
    QTest::mouseClick(flows->findChildren<AppCard *>("flowRow").at(1), Qt::LeftButton);
    auto *editor = qobject_cast<approvals::FlowEditor *>(stack->top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "Ubah alur");
    // The second row is flow-2, so this shows that the editor received the clicked flow and not
    // simply the first one.
    EXPECT_EQ(editor->form().flow->id, "flow-2");
    stack->pop();

    QTest::mouseClick(flows->findChild<AppButton *>("addFlow"), Qt::LeftButton);
    editor = qobject_cast<approvals::FlowEditor *>(stack->top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "Tambah alur");
    // An empty flow is what sets adding apart from editing in the form.
    EXPECT_FALSE(editor->form().flow.has_value());
}

} // namespace
} // namespace kuvra::testing
