/*
 * Drives the delegate and certify dialogs with key and mouse events against a scripted backend,
 * and checks what they show, what they send and what they keep after a failure. open() puts a
 * dialog in the section and waits until it shows, in() and type() reach its fields by object name,
 * and sent() gives the command arguments that arrived. A dialog whose command succeeds closes and
 * is then destroyed, so tests wait for a QPointer to turn null. After a failure it stays open
 * under a snack bar. The last test reaches both dialogs through the approval page instead.
 */
#include "approval_screen_fixture.h"

#include "approvals/approval_page.h"
#include "approvals/certify_dialog.h"
#include "approvals/delegate_dialog.h"
#include "approvals/lookup_scope.h"
#include "approvals/screen_helpers.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/molecules/app_snack_bar.h"

#include "sync/bytes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include "core/dialogs/modal_sheet.h"
#include <QTabBar>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPointer>

namespace kuvra::testing {
namespace {

using approvals::CertifyDialog;
using approvals::DelegateDialog;
using FlowChoice = std::optional<QString>;

// Each test starts on the owner's device. That person's approver key signs the certificates, and
// the delegate choice leaves that person out.
class ApprovalDialogs : public ApprovalScreens {
protected:
    void SetUp() override { start(c.owner); }

    // An empty object is answer enough for both commands to succeed and their dialogs to close.
    // Tests of a refusal script fail() instead.
    void headAccepts()
    {
        backend->answer("approval.saveDelegate", Json::object());
        backend->answer("approval.certify", Json::object());
    }

    // Opens dialog inside the section, as the approval page does, once it shows.
    template<typename D>
    D *open(D *dialog)
    {
        // The providers and the lookup are attached before the dialog opens, so they are in place
        // by the time it shows.
        approvals::inSection(root, dialog);
        // Closing must also destroy the dialog: the tests learn that it closed from a QPointer
        // that turns null.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        EXPECT_TRUE(spinUntil([&] { return dialog->isVisible(); }));
        return dialog;
    }

    // T has to fit the child's real class, since findChild() passes over a child of another type
    // even when the name matches. The name is printed with the failure to tell which child was
    // missing.
    template<typename T = QWidget>
    static T *in(const QWidget *dialog, const char *name)
    {
        auto *found = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void type(const QWidget *dialog, const char *field, const QString &text)
    {
        // Fields can start filled, as the dates and roles do, so the old text is cleared before
        // the keys are sent. Otherwise "gudang" would be typed into "admin, finance".
        QLineEdit *edit = in<AppField>(dialog, field)->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // The arguments of the one command method that arrived since the start.
    std::vector<Json> sent(const char *method) const
    {
        std::vector<Json> arguments;
        for (const auto &arrival : arrivedSinceStart()) {
            if (arrival.command && arrival.method == method)
                arguments.push_back(arrival.arguments);
        }
        return arguments;
    }

    // Reads the options as a user would see them, by opening the sheet. The buttons are named
    // option-0, option-1 and so on, and the walk ends at the first number without a button, so an
    // empty select gives an empty list.
    static QStringList optionTexts(const AppSelectBase *select)
    {
        QStringList texts;
        // open() and sheet() are called on a select the caller only reads; it is dismissed again
        // below.
        auto *any = const_cast<AppSelectBase *>(select);
        any->open();
        for (int i = 0; auto *option = any->sheet()->findChild<QAbstractButton *>(QStringLiteral("option-%1").arg(i));
             ++i)
            texts.append(option->text());
        any->sheet()->dismiss();
        QApplication::processEvents();
        // processEvents() can leave deferred deletes waiting when they were posted at the same
        // event loop level. Sending them here clears what dismissing left behind before the caller
        // goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }

    // The snack bar a failure shows over dialog, its own window.
    static QString snackBarOf(const QWidget *dialog)
    {
        // Callers pass a QPointer that may turn null while they wait; that reads as no snack bar,
        // an empty text.
        const AppSnackBar *bar = dialog ? currentAppSnackBar(dialog) : nullptr;
        return bar ? bar->message() : QString();
    }

    // An ask for an approval key made from seed, as the Head gives it.
    static Json ask(std::uint32_t seed = 77)
    {
        // The same device and seed give the same key, which lets the certifying test rebuild it
        // from "phone-d" and 77 for its expected certificate.
        const QByteArray key = TestCompany::keyFor("phone-d", seed).publicKey();
        return {{"name", "Dewi"}, {"device", "phone-d"}, {"key", bytes::toBase64Url(key).toStdString()},
            {"roles", {"admin", "finance"}}};
    }
};

TEST_F(ApprovalDialogs, TheDelegateDialogOffersOtherApproversAndEveryFlowInBothLanguages)
{
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        // Built anew for each language, so every label and default is made under the language
        // being checked.
        auto *dialog = open(new DelegateDialog(root));
        EXPECT_EQ(textOf(dialog, "delegateTitle"), en ? "Name a delegate" : "Tunjuk wakil");
        auto *delegate = in<AppSelectBase>(dialog, "delegateChoice");
        EXPECT_EQ(delegate->label(), en ? "Delegate" : "Wakil");
        // Ani is this device's own person.
        EXPECT_EQ(optionTexts(delegate), (QStringList{"Budi", "Citra"}));
        auto *flow = in<AppSelectBase>(dialog, "flowChoice");
        EXPECT_EQ(flow->label(), en ? "Flow" : "Alur");
        EXPECT_EQ(flow->shownText(), en ? "All flows" : "Semua alur");
        // "All flows" takes index 0, so the first real flow, Harga, is at index 1.
        EXPECT_EQ(optionTexts(flow), (QStringList{en ? "All flows" : "Semua alur", "Harga"}));
        EXPECT_EQ(in<AppField>(dialog, "delegateFrom")->label(), en ? "From (YYYY-MM-DD)" : "Mulai (YYYY-MM-DD)");
        EXPECT_EQ(in<AppField>(dialog, "delegateUntil")->label(), en ? "Until (YYYY-MM-DD)" : "Sampai (YYYY-MM-DD)");
        EXPECT_EQ(in<AppField>(dialog, "delegateReason")->label(), en ? "Reason (optional)" : "Alasan (opsional)");
        // 1 May 2024, 10.00 local time, and seven days on.
        EXPECT_EQ(in<AppField>(dialog, "delegateFrom")->text(), "2024-05-01");
        EXPECT_EQ(in<AppField>(dialog, "delegateUntil")->text(), "2024-05-08");
        EXPECT_EQ(in<AppButton>(dialog, "delegateCancel")->label(), en ? "Cancel" : "Batal");
        auto *save = in<AppButton>(dialog, "delegateSave");
        EXPECT_EQ(save->label(), en ? "Save" : "Simpan");
        EXPECT_FALSE(save->isEnabled()) << "no delegate yet";
        screenshot(dialog, "delegate-dialog");
        // The dialog has to fit the smallest window the app supports, in both languages, as the
        // length of the words differs.
        EXPECT_LE(dialog->width(), kSmallestWindow.width());
        EXPECT_LE(dialog->height(), kSmallestWindow.height());
        EXPECT_EQ(windowFaults(dialog, QStringLiteral("delegate")), QStringList());
        // Index 1 of Budi and Citra is Citra. A delegate is the one thing still needed for Save,
        // as the dates are already filled and the reason is optional.
        choose(delegate, 1);
        EXPECT_EQ(delegate->shownText(), "Citra");
        EXPECT_TRUE(save->isEnabled());
        screenshot(dialog, "delegate-dialog-chosen");
        QPointer<QDialog> closing(dialog);
        QTest::mouseClick(in<AppButton>(dialog, "delegateCancel"), Qt::LeftButton);
        // Waits until the dialog is destroyed, so that it is not still around when the next
        // language opens its own.
        spinUntil([&] { return closing.isNull(); });
    });
    // Both dialogs were complete enough to save when Cancel was pressed, and still nothing was
    // sent.
    EXPECT_TRUE(sent("approval.saveDelegate").empty());
}

TEST_F(ApprovalDialogs, TheDelegationGoesTrimmedWithoutWhatWasLeftOpen)
{
    headAccepts();
    QPointer<DelegateDialog> dialog = open(new DelegateDialog(root));
    choose(in<AppSelectBase>(dialog, "delegateChoice"), 0);
    // All three texts carry outer spaces. "  2024-05-09 " goes as "2024-05-09", and " kemarin"
    // goes as "kemarin" though it is no date, because the dialog leaves judging dates to the Head.
    // The reason trims to nothing, so its key is left out, as is flow_id while the flow stays at
    // "All flows".
    type(dialog, "delegateFrom", "  2024-05-09 ");
    type(dialog, "delegateUntil", " kemarin");
    type(dialog, "delegateReason", "   ");
    QTest::mouseClick(in<AppButton>(dialog, "delegateSave"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return dialog.isNull(); })) << "closes once sent";
    EXPECT_EQ(sent("approval.saveDelegate"), std::vector<Json>{Json::parse(R"({"delegate": {
        "delegate_id": "p-admin", "valid_from": "2024-05-09", "valid_until": "kemarin"}})")});

    dialog = open(new DelegateDialog(root));
    // The second round fills what the first left open: delegate 1 is p-x and flow 1 is flow-1. The
    // dates are not touched, so the defaults of 1 and 8 May are sent.
    choose(in<AppSelectBase>(dialog, "delegateChoice"), 1);
    choose(in<AppSelectBase>(dialog, "flowChoice"), 1);
    type(dialog, "delegateReason", "  Cuti tahunan ");
    QTest::mouseClick(in<AppButton>(dialog, "delegateSave"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return dialog.isNull(); }));
    // The first delegation is still in the list, so only the last entry belongs to this round.
    EXPECT_EQ(sent("approval.saveDelegate").back(), Json::parse(R"({"delegate": {
        "delegate_id": "p-x", "valid_from": "2024-05-01", "valid_until": "2024-05-08", "flow_id": "flow-1",
        "reason": "Cuti tahunan"}})"));
}

// The day is taken in local time, seven hours ahead of UTC here. At 20:00 UTC on 31 December it is
// already 03.00 on 1 January, so the dialog must offer 2027-01-01. Seven days are counted on the
// calendar: from 29 February 2024 they lead to 7 March.
TEST_F(ApprovalDialogs, TheDatesAreLocalDaysAWeekApart)
{
    struct Case {
        std::int64_t now;
        const char *from;
        const char *until;
    };
    const std::vector<Case> cases = {
        {1798452000000, "2026-12-28", "2027-01-04"}, // 2026-12-28T10:00Z, 17.00 local
        {1798747200000, "2027-01-01", "2027-01-08"}, // 2026-12-31T20:00Z, 03.00 local the next day
        {1709200800000, "2024-02-29", "2024-03-07"}, // a leap day
    };
    for (const Case &each : cases) {
        // Set before the dialog is made, because its default dates come from this clock.
        clock->set(each.now);
        auto *dialog = open(new DelegateDialog(root));
        EXPECT_EQ(in<AppField>(dialog, "delegateFrom")->text(), each.from);
        EXPECT_EQ(in<AppField>(dialog, "delegateUntil")->text(), each.until);
        dialog->close();
    }
    // Month and day are padded to two digits, but the year is not padded to four: 987 stays "987".
    EXPECT_EQ(approvals::dayText(QDate(987, 3, 4)), "987-03-04");
}

TEST_F(ApprovalDialogs, WithNoOtherApproverNothingCanBeSaved)
{
    // Changes a copy, so the lookup that root already carries stays as it was. The copy keeps
    // everything else and replaces only the approvers.
    auto lookup = std::make_shared<approvals::ApprovalLookup>(*approvals::LookupScope::of(root));
    lookup->approvers = {};
    // The one approver left is this device's own person, who is not offered as a delegate, so the
    // choice is empty.
    lookup->approvers.put("p-owner", c.ownerApprover.certificate);
    // Attached to root before the dialog opens, since inSection() takes the lookup from there.
    approvals::LookupScope::attach(root, lookup);
    auto *dialog = open(new DelegateDialog(root));
    // No sheet exists until the select is opened, which optionTexts() does on the next line.
    EXPECT_TRUE(in<AppSelectBase>(dialog, "delegateChoice")->sheet() == nullptr);
    EXPECT_EQ(optionTexts(in<AppSelectBase>(dialog, "delegateChoice")), QStringList{});
    EXPECT_FALSE(in<AppButton>(dialog, "delegateSave")->isEnabled());
}

TEST_F(ApprovalDialogs, AFailedDelegationKeepsTheDialogAndWhatWasTyped)
{
    backend->fail("approval.saveDelegate", "invalid", "Tanggal tidak sah");
    QPointer<DelegateDialog> dialog = open(new DelegateDialog(root));
    choose(in<AppSelectBase>(dialog, "delegateChoice"), 0);
    type(dialog, "delegateReason", "Cuti");
    QTest::mouseClick(in<AppButton>(dialog, "delegateSave"), Qt::LeftButton);
    // The Head's message is shown alone, without its code "invalid".
    ASSERT_TRUE(spinUntil([&] { return snackBarOf(dialog) == "Tanggal tidak sah"; }));
    // The snack bar belongs to the dialog, so a dialog that closed on failure would lose both the
    // message and the input checked below.
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(in<AppField>(dialog, "delegateReason")->text(), "Cuti");
    EXPECT_EQ(in<AppSelectBase>(dialog, "delegateChoice")->shownText(), "Budi");
}

TEST_F(ApprovalDialogs, TheApproverDialogInBothLanguages)
{
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        auto *dialog = open(new CertifyDialog(ask(), root));
        EXPECT_EQ(textOf(dialog, "certifyTitle"), en ? "Make approver" : "Jadikan penyetuju");
        EXPECT_EQ(textOf(dialog, "certifyName"), "Dewi");
        EXPECT_EQ(in<AppField>(dialog, "certifyRoles")->label(),
            en ? "Roles (separate with commas)" : "Peran (pisahkan dengan koma)");
        // The ask's list of roles is joined with a comma and a space, the form the field reads
        // back at saving.
        EXPECT_EQ(in<AppField>(dialog, "certifyRoles")->text(), "admin, finance");
        EXPECT_EQ(in<QCheckBox>(dialog, "certifyCanAppoint")->text(),
            en ? "Can appoint other approvers" : "Boleh mengangkat penyetuju lain");
        // The right to appoint others has to be given by hand; it does not come with the ask.
        EXPECT_FALSE(in<QCheckBox>(dialog, "certifyCanAppoint")->isChecked());
        EXPECT_EQ(in<AppButton>(dialog, "certifyCancel")->label(), en ? "Cancel" : "Batal");
        EXPECT_EQ(in<AppButton>(dialog, "certifySave")->label(), en ? "Save" : "Simpan");
        screenshot(dialog, "certify-dialog");
        dialog->close();
    });
}

// Covers both directions: from the ask's roles to the field's first text, and from typed text to a
// list of roles.
TEST_F(ApprovalDialogs, RolesStartFromTheAskAndAreReadAtEveryComma)
{
    // A missing list and an empty one differ: without "roles" the field offers "admin", while an
    // empty array leaves it empty. Entries that are not text show as JSON, so 5 and true become
    // "5" and "true". A plain string is no list, so "admin,finance" falls back to "admin".
    const std::vector<std::pair<Json, QString>> starts = {
        {Json(), "admin"},
        {Json::array(), ""},
        {Json::array({"admin", "finance"}), "admin, finance"},
        {Json::array({"kasir", 5, true}), "kasir, 5, true"},
        {Json("admin,finance"), "admin"},
    };
    for (const auto &[roles, shown] : starts) {
        Json proposed = ask();
        // A null in the table means that the ask has no "roles" key, so the key is removed and not
        // set to null.
        if (roles.is_null())
            proposed.erase("roles");
        else
            proposed["roles"] = roles;
        auto *dialog = open(new CertifyDialog(proposed, root));
        EXPECT_EQ(in<AppField>(dialog, "certifyRoles")->text(), shown) << roles.dump();
        dialog->close();
    }
    // Text is split at commas, trimmed, and empty parts are dropped: " kasir , ,gudang, " has four
    // parts, of which two remain. Spaces inside a role stay, as in "kepala toko".
    const std::vector<std::pair<QString, QStringList>> typed = {
        {"admin", {"admin"}},
        {" kasir , ,gudang, ", {"kasir", "gudang"}},
        {",,", {}},
        {"", {}},
        {"  ", {}},
        {"kepala toko,admin", {"kepala toko", "admin"}},
    };
    for (const auto &[text, roles] : typed)
        EXPECT_EQ(approvals::rolesOf(text), roles) << text.toStdString();
}

TEST_F(ApprovalDialogs, CertifyingSignsTheCertificateForTheAskAndSendsIt)
{
    headAccepts();
    struct Case {
        const char *who;
        std::optional<const char *> person;
        QString roles;
        bool canAppoint;
        QStringList certifiedRoles;
        const char *certifiedPerson;
    };
    // The first case has no person, so the certificate names the device "phone-d" as its person.
    // The second leaves the roles empty and the box unchecked, which gives an empty list and no
    // right to appoint.
    const std::vector<Case> cases = {
        {"no person: the device", std::nullopt, " kasir , ,gudang, ", true, {"kasir", "gudang"}, "phone-d"},
        {"a person", "p-dewi", "", false, {}, "p-dewi"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.who);
        Json proposed = ask();
        if (each.person)
            proposed["person"] = *each.person;
        QPointer<CertifyDialog> dialog = open(new CertifyDialog(proposed, root));
        type(dialog, "certifyRoles", each.roles);
        if (each.canAppoint)
            QTest::mouseClick(in<QCheckBox>(dialog, "certifyCanAppoint"), Qt::LeftButton);
        // Certificates of earlier cases stay in the list, so the count before the click shows that
        // this click sent exactly one.
        const auto before = sent("approval.certify").size();
        QTest::mouseClick(in<AppButton>(dialog, "certifySave"), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return dialog.isNull(); }));
        // Built from the case's values without the dialog's help and signed with the owner's
        // approver key. The whole JSON is compared, so a difference in any field it carries fails
        // the test. The issue time agrees because the dialog and the test share one clock.
        const ApprovalCertificate expected = TestCompany::signedWith(
            ApprovalCertificate{
                .company = "co-test",
                .person = each.certifiedPerson,
                .device = "phone-d",
                .name = "Dewi",
                .roles = each.certifiedRoles,
                .key = TestCompany::keyFor("phone-d", 77).publicKey(),
                .issuer = c.owner.id(),
                .issued = clock->nowMs(),
                .certify = each.canAppoint,
            },
            c.ownerApprover.key);
        const auto certified = sent("approval.certify");
        ASSERT_EQ(certified.size(), before + 1);
        EXPECT_EQ(certified.back(), Json({{"certificate", expected.toJson()}}));
        // The newest prompt must name the person being certified, in the app's language. The loop
        // sees the Indonesian words and the lines after it the English ones.
        EXPECT_EQ(backend->keys().prompts().back(), "Jadikan Dewi penyetuju");
    }
    setAppLanguage(Language::english);
    QPointer<CertifyDialog> dialog = open(new CertifyDialog(ask(), root));
    QTest::mouseClick(in<AppButton>(dialog, "certifySave"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(backend->keys().prompts().back(), "Make Dewi an approver");
}

TEST_F(ApprovalDialogs, ARefusedPromptABadKeyOrARefusalKeepTheDialogOpen)
{
    struct Case {
        const char *what;
        std::function<void(Json &)> prepare;
        bool prompted;
    };
    // A bad or missing key must fail before the user is asked to confirm, so those cases count no
    // prompt. When the prompt is cancelled or the Head refuses, the prompt has already been shown
    // once.
    const std::vector<Case> cases = {
        {"the prompt cancelled", [&](Json &) { backend->keys().setPresenceRefused(true); }, true},
        {"a key that is not base64url", [&](Json &a) { a["key"] = "no key!"; }, false},
        {"an unpadded key", [&](Json &a) { a["key"] = "AAA"; }, false},
        {"no key", [&](Json &a) { a.erase("key"); }, false},
        {"the Head refuses", [&](Json &) { backend->fail("approval.certify", "forbidden", "Bukan penyetuju"); },
            true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // Each case starts over, so prompts count from zero and a refusal set up by one case does
        // not reach the next. prepare() comes after this, as it scripts the backend of the new
        // start.
        SetUp();
        Json proposed = ask();
        each.prepare(proposed);
        QPointer<CertifyDialog> dialog = open(new CertifyDialog(proposed, root));
        type(dialog, "certifyRoles", "gudang");
        QTest::mouseClick(in<AppButton>(dialog, "certifySave"), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !snackBarOf(dialog).isEmpty(); }));
        EXPECT_FALSE(dialog.isNull());
        EXPECT_EQ(in<AppField>(dialog, "certifyRoles")->text(), "gudang");
        EXPECT_EQ(backend->keys().prompts().size(), each.prompted ? 1u : 0u);
        // Only the Head's refusal comes after the command is sent; in the other cases nothing may
        // have left the device.
        if (std::string(each.what) == "the Head refuses")
            EXPECT_EQ(snackBarOf(dialog), "Bukan penyetuju");
        else
            EXPECT_TRUE(sent("approval.certify").empty());
        // Takes the window down before the next case starts a new one.
        window.reset();
    }
}

TEST_F(ApprovalDialogs, ThePageOpensBothDialogsInsideTheSection)
{
    // The page's lists are answered empty except for the asks, where one entry is needed for a
    // "Make approver" button to exist.
    backend->answer("approval.delegates", Json::array());
    backend->answer("approval.inbox", Json::array());
    backend->answer("approval.requests", Json::array());
    backend->answer("approval.asks", Json::array({ask()}));
    auto *layout = new QVBoxLayout(root);
    auto *page = new approvals::ApprovalPage;
    layout->addWidget(page);
    page->show();
    // The tab bar is not there at once, so the test waits for it to be built.
    ASSERT_TRUE(spinUntil([&] { return page->findChild<QTabBar *>("approvalTabs") != nullptr; }));
    auto *bar = page->findChild<QTabBar *>("approvalTabs");

    bar->setCurrentIndex(3);
    AppButton *name = nullptr;
    // The button is looked up again on each try, because the tab may still be loading. Being
    // visible matters too, since a click needs a button on the current tab.
    ASSERT_TRUE(spinUntil([&] { return (name = page->findChild<AppButton *>("nameDelegate")) && name->isVisible(); }));
    QTest::mouseClick(name, Qt::LeftButton);
    QDialog *delegate = dialog("delegateDialog");
    ASSERT_NE(delegate, nullptr);
    // The names come from the section's lookup, so finding them here shows that the page passed it
    // on to the dialog.
    EXPECT_EQ(optionTexts(in<AppSelectBase>(delegate, "delegateChoice")), (QStringList{"Budi", "Citra"}));
    delegate->close();

    // The same path for the asks: the name shown in the dialog proves that the clicked entry's own
    // ask was handed over.
    bar->setCurrentIndex(4);
    AppButton *make = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (make = page->findChild<AppButton *>("makeApprover")) && make->isVisible(); }));
    QTest::mouseClick(make, Qt::LeftButton);
    QDialog *certify = dialog("certifyDialog");
    ASSERT_NE(certify, nullptr);
    EXPECT_EQ(textOf(certify, "certifyName"), "Dewi");
}

} // namespace
} // namespace kuvra::testing
