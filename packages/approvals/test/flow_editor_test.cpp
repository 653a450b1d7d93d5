/*
 * Drives the approval flow editor as a user would, with key presses and clicks, and checks both
 * what the page shows and the exact arguments that reach the fake backend. The fixture opens an
 * editor for a new flow or for a stored one given as JSON, and its helpers look controls up by
 * object name and index. A typical test sets the backend's answer, opens the page, edits, saves
 * and reads the newest recorded arguments. Edits that rebuild controls need a settle before the
 * next lookup. A successful save or delete destroys the editor, so tests hold it in a QPointer.
 */
#include "approval_screen_fixture.h"

#include "approvals/flow_editor.h"
#include "approvals/screen_helpers.h"

#include "core/routing/page_stack.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/molecules/app_snack_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace kuvra::testing {
namespace {

using approvals::FlowEditor;

// A stored flow with values the page has no choice for: the approver type "department_head", the
// operator "between" and a rule aimed at step 5 of three. They let the tests tell what is shown
// from what is saved. The first rule names its step by number in action_config, the second by
// step_id.
Json storedFlow()
{
    return Json::parse(R"({
      "id": "flow-1", "name": "Harga", "code": "pos_saveProduct_1", "entity_type": "pos.saveProduct",
      "is_active": false, "timeout_hours": 48, "on_reject_action": "back_to_start",
      "created_at": "2024-05-01T03:00:00Z",
      "steps": [
        {"id": "st-1", "flow_id": "flow-1", "step_order": 1, "name": "Pemilik", "approver_type": "role",
         "approver_role": "owner"},
        {"id": "st-2", "flow_id": "flow-1", "step_order": 2, "name": "Budi", "approver_type": "user",
         "approver_id": "p-admin", "can_skip": true,
         "skip_conditions": {"field": "price", "operator": "lt", "value": 5000}},
        {"id": "st-3", "flow_id": "flow-1", "step_order": 3, "name": "Cabang", "approver_type": "department_head"}],
      "rules": [
        {"id": "ru-1", "flow_id": "flow-1", "name": "mahal", "condition_type": "field_value",
         "condition_config": {"field": "price", "operator": "between", "value": 1000000},
         "action": "skip_step", "action_config": {"step_order": 5}},
        {"id": "ru-2", "flow_id": "flow-1", "name": "nama", "condition_type": "field_value",
         "condition_config": {"field": "name", "operator": "ne", "value": "Teh"},
         "action": "route_to", "step_id": "st-2", "action_config": {"approver_role": "admin"}}]})");
}

// Wraps the shared screen fixture with helpers for this page. Lookups go by object name, and
// repeated controls such as step cards and conditions are told apart by a zero-based index.
class FlowEditors : public ApprovalScreens {
protected:
    // One test also calls this by hand to start again halfway, so it must stay callable more than
    // once.
    void SetUp() override { start(c.owner); }

    // Without a flow the editor starts a new one; with JSON it edits that flow. Returns once
    // "flowContent" exists, because the fields looked up afterwards belong to the loaded content.
    // The page may be destroyed later, so callers that outlive a save or delete keep the result in
    // a QPointer.
    FlowEditor *open(std::optional<Json> flow)
    {
        auto *editor = new FlowEditor(flow ? std::optional(ApprovalFlow::fromJson(*flow)) : std::nullopt);
        pushPage(root, approvals::inSection(root, editor));
        EXPECT_TRUE(spinUntil([&] { return editor->findChild<QWidget *>("flowContent") != nullptr; }));
        return editor;
    }

    // Lets redrawn controls go, so that only the current ones are found.
    static void settle()
    {
        QApplication::processEvents();
        // processEvents does not carry out deleteLater requests made at this loop level, so they
        // are delivered by hand. Otherwise replaced controls would still be found by name and
        // would shift indexes and counts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Matches on both type and object name, with index counting from 0 in the order findChildren
    // gives. An index past the end records a test failure carrying the name and returns null.
    template<typename T = QWidget>
    static T *find(const QWidget *in, const char *name, int index = 0)
    {
        const auto all = in->findChildren<T *>(QString::fromLatin1(name));
        EXPECT_GT(all.size(), index) << name;
        return all.size() > index ? all.at(index) : nullptr;
    }

    // Unlike find, this accepts zero matches, so it can prove that a control is absent. The type
    // matters too: the default counts any widget of that name.
    template<typename T = QWidget>
    static int count(const QWidget *in, const char *name)
    {
        return static_cast<int>(in->findChildren<T *>(QString::fromLatin1(name)).size());
    }

    // Replaces the whole text: the field is cleared first, then each character goes in as a key
    // click, so the editor's own input handling runs.
    static void type(const QWidget *in, const char *field, const QString &text, int index = 0)
    {
        QLineEdit *edit = find<AppField>(in, field, index)->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    static QString shown(const QWidget *in, const char *select, int index = 0)
    {
        return find<AppSelectBase>(in, select, index)->shownText();
    }

    // Clicks rather than sets the box, so the result depends on its present state. Settles
    // afterwards because a toggle can add or remove controls, as "stepCanSkip" does with its
    // condition.
    static void flip(const QWidget *in, const char *box, int index = 0)
    {
        find<QCheckBox>(in, box, index)->click();
        settle();
    }

    // Collects the arguments of commands with this method, leaving out arrivals that are not
    // commands. Arrival order is kept, so back() is the latest one.
    std::vector<Json> sent(const char *method) const
    {
        std::vector<Json> arguments;
        for (const auto &arrival : arrivedSinceStart()) {
            if (arrival.command && arrival.method == method)
                arguments.push_back(arrival.arguments);
        }
        return arguments;
    }

    // Presses "Save" and waits for the send or, when none is expected, for the loop to settle.
    void save(const QWidget *editor, bool sends = true)
    {
        // Taken before the press, so that an arrival caused by the press is counted as new. The
        // wait ends on any new arrival, not just a save.
        const auto before = arrivedSinceStart().size();
        press(editor, "saveFlow");
        if (sends)
            EXPECT_TRUE(spinUntil([&] { return arrivedSinceStart().size() > before; }));
        else
            spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
};

// Walks a new flow from its defaults, through the saves that are held back, to the one that goes
// out. The same steps run in both languages, so each label is checked against its own translation.
TEST_F(FlowEditors, ANewFlowStartsWithOneOwnerStepAndSavesOnlyWithAChangeAndAName)
{
    backend->answer("approval.saveFlow", Json::object());
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        // The body runs once per language, so later checks compare with this count instead of with
        // zero.
        const auto before = sent("approval.saveFlow").size();
        QPointer<FlowEditor> editor = open(std::nullopt);
        EXPECT_EQ(stack->findChild<QLabel *>("pageTitle")->text(), en ? "Add flow" : "Tambah alur");
        EXPECT_EQ(count<AppIconButton>(editor, "deleteFlow"), 0);
        EXPECT_EQ(find<AppButton>(editor, "saveFlow")->label(), en ? "Save" : "Simpan");
        EXPECT_EQ(find<AppField>(editor, "flowName")->label(), en ? "Flow name" : "Nama alur");
        EXPECT_EQ(find<AppSelectBase>(editor, "flowChange")->label(),
            en ? "Change that needs approval" : "Perubahan yang perlu persetujuan");
        EXPECT_TRUE(find<AppSelectBase>(editor, "flowChange")->showsPlaceholder());
        EXPECT_EQ(count<QCheckBox>(editor, "flowActive"), 0) << "a new flow is saved active";
        EXPECT_EQ(find<QCheckBox>(editor, "flowSequential")->text(), en ? "Steps in order" : "Langkah berurutan");
        EXPECT_TRUE(find<QCheckBox>(editor, "flowSequential")->isChecked());
        EXPECT_EQ(find<QCheckBox>(editor, "flowRequireAll")->text(),
            en ? "Every approver in each step must approve" : "Semua penyetuju di tiap langkah harus setuju");
        EXPECT_EQ(find<QCheckBox>(editor, "flowSelfApproval")->text(),
            en ? "Requester may approve their own request" : "Pengaju boleh menyetujui sendiri");
        EXPECT_EQ(find<AppField>(editor, "flowTimeout")->label(),
            en ? "Time limit per step (hours)" : "Batas waktu tiap langkah (jam)");
        EXPECT_EQ(find<QCheckBox>(editor, "flowAutoApprove")->text(),
            en ? "Approve automatically when time runs out" : "Setujui otomatis bila lewat batas waktu");
        EXPECT_EQ(find<AppSelectBase>(editor, "flowOnReject")->label(), en ? "If rejected" : "Bila ditolak");
        EXPECT_EQ(shown(editor, "flowOnReject"), en ? "Reject the request" : "Tolak permintaan");
        EXPECT_EQ(textOf(editor, "stepsHeading"), en ? "Steps" : "Langkah");
        EXPECT_EQ(textOf(editor, "rulesHeading"), en ? "Rules" : "Aturan");
        EXPECT_EQ(count(editor, "stepCard"), 1);
        // The default step's name follows the language, while its role below is the plain value
        // "owner" in both.
        EXPECT_EQ(find<AppField>(editor, "stepName")->text(), en ? "Owner" : "Pemilik");
        EXPECT_EQ(find<AppField>(editor, "stepName")->label(), en ? "Step name" : "Nama langkah");
        EXPECT_EQ(shown(editor, "approverType"), en ? "Role" : "Peran");
        EXPECT_EQ(find<AppField>(editor, "stepRole")->text(), "owner");
        EXPECT_EQ(find<AppField>(editor, "stepQuorum")->label(), en ? "Approvals needed" : "Jumlah persetujuan");
        EXPECT_EQ(find<AppField>(editor, "stepTimeout")->label(), en ? "Time limit (hours)" : "Batas waktu (jam)");
        EXPECT_EQ(find<AppField>(editor, "stepReminder")->label(), en ? "Remind every (hours)" : "Ingatkan tiap (jam)");
        EXPECT_EQ(find<AppField>(editor, "stepEscalation")->label(), en ? "Escalate to role" : "Eskalasi ke peran");
        EXPECT_EQ(find<QCheckBox>(editor, "stepCanDelegate")->text(), en ? "Can be delegated" : "Boleh diwakilkan");
        EXPECT_EQ(count<AppIconButton>(editor, "removeStep"), 0) << "the only step cannot go";
        EXPECT_EQ(count<QCheckBox>(editor, "stepCanSkip"), 0) << "no change chosen, so no details";
        // A rule's condition tests a detail of the chosen change, so no rule can be added until
        // there is a change. The button becomes enabled further down, once one is chosen.
        EXPECT_FALSE(find<AppButton>(editor, "addRule")->isEnabled());
        EXPECT_EQ(find<AppButton>(editor, "addRule")->label(), en ? "Add rule" : "Tambah aturan");
        EXPECT_EQ(find<AppButton>(editor, "addStep")->label(), en ? "Add step" : "Tambah langkah");
        screenshot(window.get(), "flow-editor-new");
        screenshot(find<QWidget>(editor, "flowContent"), "flow-editor-new-whole");

        // Two tries are held back here: the first has neither name nor change, the second has a
        // name but still no change. The count below covers both.
        save(editor, false);
        type(editor, "flowName", "  Harga baru ");
        save(editor, false);
        EXPECT_EQ(sent("approval.saveFlow").size(), before) << "no change chosen";

        // Choosing the change redraws the page with its details, which brings the skip box on the
        // step and enables "addRule".
        choose(find<AppSelectBase>(editor, "flowChange"), 0);
        EXPECT_EQ(shown(editor, "flowChange"), "Harga produk");
        EXPECT_TRUE(find<AppButton>(editor, "addRule")->isEnabled());
        EXPECT_EQ(find<QCheckBox>(editor, "stepCanSkip")->text(), en ? "Skip this step when" : "Boleh dilewati bila");
        EXPECT_EQ(find<AppField>(editor, "flowName")->text(), "  Harga baru ") << "typing survives a redraw";
        // With the change now chosen, three spaces isolate the name check: a name that is blank
        // after trimming counts as missing.
        type(editor, "flowName", "   ");
        save(editor, false);
        EXPECT_EQ(sent("approval.saveFlow").size(), before) << "a blank name";

        type(editor, "flowName", "  Harga baru ");
        save(editor);
        // The pointer turns null when the page is destroyed. A failed ASSERT inside this lambda
        // leaves only the lambda, so it ends this language's pass and not the whole test.
        ASSERT_TRUE(spinUntil([&] { return editor.isNull(); })) << "leaves after saving";
        // The name arrives trimmed. The code is the method with its dot turned into an underscore,
        // followed by the time, so the match depends on the fixture's clock giving a fixed value.
        // The empty time limit is left out instead of being sent as null.
        EXPECT_EQ(sent("approval.saveFlow").back(), Json::parse(R"({"flow": {
            "name": "Harga baru", "code": "pos_saveProduct_1714532400123", "entity_type": "pos.saveProduct",
            "is_active": true, "is_sequential": true, "require_all_approvers": false,
            "allow_self_approval": false, "auto_approve_on_timeout": false, "on_reject_action": "reject_all",
            "steps": [{"name": ")" + std::string(en ? "Owner" : "Pemilik") + R"(", "approver_type": "role",
                       "approver_role": "owner", "can_delegate": true, "can_skip": false, "is_required": true}],
            "rules": []}})"));
    });
}

// Checks that showing a value the page cannot offer does not change it: what the user leaves alone
// is saved as it was stored. A second part then makes real choices and expects those to replace
// the stored values.
TEST_F(FlowEditors, AStoredFlowShowsWhatItCanAndSavesWhatItHolds)
{
    backend->answer("approval.saveFlow", Json::object());
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        QPointer<FlowEditor> editor = open(storedFlow());
        EXPECT_EQ(stack->findChild<QLabel *>("pageTitle")->text(), en ? "Edit flow" : "Ubah alur");
        EXPECT_EQ(find<AppIconButton>(editor, "deleteFlow")->toolTip(), en ? "Delete flow" : "Hapus alur");
        // A stored flow keeps the change it was made for: the select shows it but cannot be used.
        EXPECT_FALSE(find<AppSelectBase>(editor, "flowChange")->isEnabled());
        EXPECT_EQ(shown(editor, "flowChange"), "Harga produk");
        EXPECT_EQ(find<QCheckBox>(editor, "flowActive")->text(), en ? "Active" : "Aktif");
        EXPECT_FALSE(find<QCheckBox>(editor, "flowActive")->isChecked());
        EXPECT_EQ(find<AppField>(editor, "flowTimeout")->text(), "48");
        EXPECT_EQ(shown(editor, "flowOnReject"), en ? "Back to the start" : "Kembali ke awal");
        EXPECT_EQ(count(editor, "stepCard"), 3);
        // With three steps each card has its delete button, unlike the single step of a new flow.
        EXPECT_EQ(count<AppIconButton>(editor, "removeStep"), 3);
        EXPECT_EQ(find<AppIconButton>(editor, "removeStep")->toolTip(), en ? "Delete step" : "Hapus langkah");
        EXPECT_EQ(shown(editor, "approverType", 1), en ? "A specific person" : "Orang tertentu");
        EXPECT_EQ(shown(editor, "stepApprover"), "Budi");
        // A type the page does not offer stays until another is chosen.
        EXPECT_TRUE(find<AppSelectBase>(editor, "approverType", 2)->showsPlaceholder());
        EXPECT_EQ(shown(editor, "approverType", 2), "department_head");
        EXPECT_EQ(count(editor, "condition"), 3) << "the second step's skip condition and both rules";
        // Conditions are indexed down the page: 0 is the second step's skip condition, 1 and 2
        // belong to the first and second rule.
        EXPECT_EQ(shown(editor, "conditionField", 0), "Harga");
        EXPECT_EQ(shown(editor, "conditionOperator", 0), en ? "less than" : "kurang dari");
        EXPECT_EQ(find<AppField>(editor, "conditionValue", 0)->text(), "5000");
        EXPECT_EQ(find<AppIconButton>(editor, "removeRule")->toolTip(), en ? "Delete rule" : "Hapus aturan");
        EXPECT_EQ(textOf(editor, "ruleWhen"), en ? "When" : "Bila");
        // An operator outside the six shows as "equals"; step 5 of three shows as 3.
        EXPECT_EQ(shown(editor, "conditionOperator", 1), en ? "equals" : "sama dengan");
        EXPECT_EQ(find<AppSelectBase>(editor, "ruleAction")->label(), en ? "Then" : "Maka");
        EXPECT_EQ(shown(editor, "ruleAction", 0), en ? "skip a step" : "lewati langkah");
        EXPECT_EQ(find<AppSelectBase>(editor, "ruleStep")->label(), en ? "Step no." : "Langkah ke-");
        EXPECT_EQ(shown(editor, "ruleStep", 0), "3");
        EXPECT_EQ(shown(editor, "conditionOperator", 2), en ? "does not equal" : "tidak sama dengan");
        EXPECT_EQ(shown(editor, "ruleAction", 1), en ? "reroute a step" : "alihkan langkah");
        // This rule carries no number, only step_id "st-2", which is looked up among the steps and
        // gives step 2.
        EXPECT_EQ(shown(editor, "ruleStep", 1), "2");
        EXPECT_EQ(find<AppField>(editor, "ruleRole")->text(), "admin");
        EXPECT_EQ(count<AppField>(editor, "ruleRole"), 1) << "a skipped step has no role";
        screenshot(window.get(), "flow-editor-stored");
        screenshot(find<QWidget>(editor, "flowContent"), "flow-editor-stored-whole");

        save(editor);
        ASSERT_TRUE(spinUntil([&] { return editor.isNull(); }));
        const Json saved = sent("approval.saveFlow").back();
        EXPECT_EQ(saved["id"], "flow-1");
        // The code is made once, for a new flow; an edit sends the id and leaves the code out.
        EXPECT_FALSE(saved["flow"].contains("code"));
        EXPECT_EQ(saved["flow"]["is_active"], false);
        // The first rule still holds "between" and step 5, although the page showed "equals" and
        // 3. Rule names are not kept: "mahal" and "nama" become "rule-1" and "rule-2" by position.
        // The second rule's step_id is sent as step_order 2, and its role gains an approver_type.
        EXPECT_EQ(saved["flow"]["rules"], Json::parse(R"([
          {"name": "rule-1", "condition_type": "field_value",
           "condition_config": {"field": "price", "operator": "between", "value": 1000000},
           "action": "skip_step", "step_order": 5, "action_config": {}},
          {"name": "rule-2", "condition_type": "field_value",
           "condition_config": {"field": "name", "operator": "ne", "value": "Teh"},
           "action": "route_to", "step_order": 2,
           "action_config": {"approver_type": "role", "approver_role": "admin"}}])"));
        // The select showed this type as a placeholder, yet it is saved unchanged because nothing
        // else was chosen.
        EXPECT_EQ(saved["flow"]["steps"][2]["approver_type"], "department_head");
    });

    // What the user picks is what goes.
    QPointer<FlowEditor> editor = open(storedFlow());
    // Choices count from 0, so choice 1 is step 2. It replaces the stored 5.
    choose(find<AppSelectBase>(editor, "ruleStep", 0), 1);
    // Index 1 is the first rule's operator, since index 0 is the step's skip condition. Choice 3
    // is saved as "gte" in place of "between".
    choose(find<AppSelectBase>(editor, "conditionOperator", 1), 3);
    flip(editor, "flowActive");
    save(editor);
    const Json saved = sent("approval.saveFlow").back();
    EXPECT_EQ(saved["flow"]["rules"][0]["step_order"], 2);
    EXPECT_EQ(saved["flow"]["rules"][0]["condition_config"]["operator"], "gte");
    EXPECT_EQ(saved["flow"]["is_active"], true);
}

// Builds a flow by adding and removing steps and rules, then compares the saved steps and rules
// whole, so that a control bound to the wrong step or rule shows up.
TEST_F(FlowEditors, EditingStepsAndRulesShapesTheSavedFlow)
{
    backend->answer("approval.saveFlow", Json::object());
    QPointer<FlowEditor> editor = open(std::nullopt);
    type(editor, "flowName", "Harga");
    choose(find<AppSelectBase>(editor, "flowChange"), 0);
    // Not a whole number, so the time limit must be missing from the saved flow, as the last check
    // confirms.
    type(editor, "flowTimeout", "abc");

    press(editor, "addStep");
    settle();
    EXPECT_EQ(count(editor, "stepCard"), 2);
    // The first step had no delete button while it was alone; with a second step both have one.
    EXPECT_EQ(count<AppIconButton>(editor, "removeStep"), 2);
    type(editor, "stepName", " Admin ", 1);
    choose(find<AppSelectBase>(editor, "approverType", 1), 1); // a specific person
    // Choosing a person takes the role field off the second step, so the one left belongs to the
    // first.
    EXPECT_EQ(count<AppField>(editor, "stepRole"), 1);
    // No person is picked in this test, which is why approver_id is saved as null.
    EXPECT_TRUE(find<AppSelectBase>(editor, "stepApprover")->showsPlaceholder());
    type(editor, "stepQuorum", "2", 1);
    // Allowing the skip adds a condition filled with the first detail and "less than". It stands
    // above the rules, so it takes condition index 0 from here on.
    flip(editor, "stepCanSkip", 1);
    EXPECT_EQ(shown(editor, "conditionField"), "Nama") << "the first detail";
    EXPECT_EQ(shown(editor, "conditionOperator"), "kurang dari");
    // Saved as the boolean true: the text is trimmed, and "Ya" is read as yes.
    type(editor, "conditionValue", " Ya ");

    press(editor, "addRule");
    settle();
    EXPECT_EQ(count(editor, "ruleCard"), 1);
    // A fresh rule starts with the action that adds a step, which needs no existing step to point
    // at.
    EXPECT_EQ(count<AppSelectBase>(editor, "ruleStep"), 0) << "adding a step names no step";
    // These edits mark the first rule. If the wrong rule were removed below, its value and its
    // role "finance" would turn up in the saved flow.
    choose(find<AppSelectBase>(editor, "conditionField", 1), 1);
    type(editor, "conditionValue", "0x10", 1);
    type(editor, "ruleRole", " finance ");
    press(editor, "addRule");
    settle();
    choose(find<AppSelectBase>(editor, "ruleAction", 1), 3); // add an approver to a step
    // The first rule still has no step select, so index 0 is the second rule's. It starts at step
    // 1 and is then moved to step 2.
    EXPECT_EQ(shown(editor, "ruleStep"), "1");
    choose(find<AppSelectBase>(editor, "ruleStep"), 1);
    // The first rule goes; the other is now the first.
    QTest::mouseClick(find<AppIconButton>(find<QWidget>(editor, "ruleCard", 0), "removeRule"), Qt::LeftButton);
    settle();
    EXPECT_EQ(count(editor, "ruleCard"), 1);

    save(editor);
    // The second step has its name trimmed and its quorum as a number. Being skippable makes it
    // not required: is_required is the opposite of can_skip.
    EXPECT_EQ(sent("approval.saveFlow").back()["flow"]["steps"], Json::parse(R"([
      {"name": "Pemilik", "approver_type": "role", "approver_role": "owner", "can_delegate": true,
       "can_skip": false, "is_required": true},
      {"name": "Admin", "approver_type": "user", "approver_id": null, "quorum": 2, "can_delegate": true,
       "can_skip": true, "is_required": false,
       "skip_conditions": {"field": "name", "operator": "lt", "value": true}}])"));
    // The remaining rule was second but is named "rule-1", because names come from the position at
    // saving. Its untouched parts show a rule's defaults: the first detail, "gt", an empty value
    // and the role "owner".
    EXPECT_EQ(sent("approval.saveFlow").back()["flow"]["rules"], Json::parse(R"([
      {"name": "rule-1", "condition_type": "field_value",
       "condition_config": {"field": "name", "operator": "gt", "value": ""},
       "action": "require_approver", "step_order": 2,
       "action_config": {"approver_type": "role", "approver_role": "owner"}}])"));
    EXPECT_FALSE(sent("approval.saveFlow").back()["flow"].contains("timeout_hours"));
}

// A stored flow may have rules but no steps. The page must then open without a step to offer and
// must not lose the number the rule holds.
TEST_F(FlowEditors, AFlowWithRulesAndNoStepsOpensAndSaves)
{
    backend->answer("approval.saveFlow", Json::object());
    Json flow = storedFlow();
    flow["steps"] = Json::array();
    QPointer<FlowEditor> editor = open(flow);
    EXPECT_EQ(count(editor, "stepCard"), 0);
    auto *step = find<AppSelectBase>(editor, "ruleStep");
    // With nothing to choose from, the select is disabled and shows a placeholder, while the
    // stored 5 stays in the form and is saved below.
    EXPECT_FALSE(step->isEnabled());
    EXPECT_TRUE(step->showsPlaceholder());
    screenshot(window.get(), "flow-editor-no-steps");
    save(editor);
    ASSERT_TRUE(spinUntil([&] { return editor.isNull(); }));
    const Json saved = sent("approval.saveFlow").back()["flow"];
    EXPECT_EQ(saved["steps"], Json::array());
    EXPECT_EQ(saved["rules"][0]["step_order"], 5);
}

// Covers a save that fails before sending, then a save and a delete that the backend refuses. Each
// time the page must stay open, and the typed text is checked after both saves.
TEST_F(FlowEditors, FailuresKeepThePageAndWhatWasTyped)
{
    backend->answer("approval.saveFlow", Json::object());
    QPointer<FlowEditor> editor = open(storedFlow());
    // A number the signed command cannot carry: nothing goes.
    type(editor, "conditionValue", "9007199254740992", 1);
    // The text is 2 to the power 53, one more than the largest integer a double-based JSON reader
    // holds exactly. It still fits 64 bits, so it is taken as a number and refused only when the
    // command is built.
    save(editor, false);
    ASSERT_TRUE(spinUntil([&] { return snackBar().contains("Integer out of safe range"); }));
    EXPECT_TRUE(sent("approval.saveFlow").empty());
    EXPECT_FALSE(editor.isNull());
    EXPECT_EQ(find<AppField>(editor, "conditionValue", 1)->text(), "9007199254740992");

    // Starts the fixture anew for the second half, before the failing answers are set and another
    // editor is opened.
    SetUp();
    backend->fail("approval.saveFlow", "invalid", "Alur tidak sah");
    backend->fail("approval.deleteFlow", "forbidden", "Tidak boleh");
    editor = open(storedFlow());
    type(editor, "flowName", "Harga 2");
    save(editor);
    ASSERT_TRUE(spinUntil([&] { return snackBar() == "Alur tidak sah"; }));
    EXPECT_FALSE(editor.isNull());
    EXPECT_EQ(find<AppField>(editor, "flowName")->text(), "Harga 2");
    QTest::mouseClick(find<AppIconButton>(editor, "deleteFlow"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sent("approval.deleteFlow").size() == 1; }));
    // The message about the failed save may still be on screen, with the new one waiting behind
    // it. Either the delete's message is showing or at least one is queued.
    ASSERT_TRUE(spinUntil([&] { return snackBar() == "Tidak boleh" || pendingAppSnackBars(window.get()) > 0; }));
    EXPECT_FALSE(editor.isNull());
}

// A delete goes out on the first click, with no dialog, and the page closes once it is answered.
TEST_F(FlowEditors, DeletingAsksNothingAndLeaves)
{
    backend->answer("approval.deleteFlow", Json::object());
    QPointer<FlowEditor> editor = open(storedFlow());
    QTest::mouseClick(find<AppIconButton>(editor, "deleteFlow"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return editor.isNull(); }));
    // Compares the whole record and not just the deletes, so any further command or query after
    // opening would fail here.
    EXPECT_EQ(arrivedSinceStart(),
        (std::vector<FakeApprovalBackend::Arrival>{{true, "approval.deleteFlow", {{"id", "flow-1"}}}}));
    EXPECT_EQ(window->findChild<QDialog *>(), nullptr);
    EXPECT_EQ(stack->depth(), 0);
}

} // namespace
} // namespace kuvra::testing
