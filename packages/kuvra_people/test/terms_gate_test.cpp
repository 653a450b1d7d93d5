// The terms gate over the controller of an enrolled computer and the test Head, offscreen, in
// both languages.
#include "kuvra_people/ui/terms_gate.h"

#include "welcome_rig.h"

#include "terms_ui/terms_page.h"

#include "ui/molecules/app_snack_bar.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using people_test::Json;
using people_test::ScreenRig;
using testing::CallAnswer;
using testing::ReceivedCall;
using testing::spinUntil;
using testing::textOf;

// The version is part of each text, so p2 and p3 texts would differ. The nested braces build an
// object with both languages under "texts".
Json termsEntry(const std::string &version)
{
    return {{"version", version}, {"texts", {{"id", "Ketentuan " + version}, {"en", "Terms " + version}}}};
}

// Runs in both app languages. The answers read needs and current when a call arrives, so a test
// changes what the Head reports by assigning to these fields, without replacing the handlers.
class TermsGate : public testing::InBothLanguages {
protected:
    ScreenRig rig;
    Json needs = Json::array({"person"});
    Json current = {{"person", termsEntry("p2")}, {"company", termsEntry("c5")}};
    // A QPointer turns null when the widget is destroyed, so a closed gate can't be mistaken for a
    // live one.
    QPointer<KuvraTermsGate> gate;

    void SetUp() override
    {
        InBothLanguages::SetUp();
        rig.answers["terms.status"] = [this](const ReceivedCall &) { return CallAnswer::withResult({{"needs", needs}}); };
        rig.answers["terms.current"] = [this](const ReceivedCall &) { return CallAnswer::withResult(current); };
        rig.storeOwner();
    }

    // The terms the controller holds once the Head has been asked.
    std::optional<TermsDue> terms()
    {
        // The state may still be empty or hold another alternative, where std::get would throw.
        // Returning nullopt lets callers poll this from the start.
        const auto &state = rig.controller()->state();
        if (!state.hasValue() || !std::holds_alternative<Enrolled>(state.value()))
            return std::nullopt;
        return std::get<Enrolled>(state.value()).terms;
    }
    TermsToAccept due()
    {
        // The terms arrive through the event loop, so this spins until they do. The copy returned
        // stays as it was when the controller's state moves on.
        spinUntil([&] { return terms() && std::holds_alternative<TermsToAccept>(*terms()); });
        return std::get<TermsToAccept>(*terms());
    }

    KuvraTermsGate *open()
    {
        gate = rig.show(new KuvraTermsGate(due()));
        return gate;
    }
    // Looked up on every call, because reading again after a decline puts a new page in place of
    // the old one.
    TermsPage *page() const { return gate->findChild<TermsPage *>("terms-page"); }
};

TEST_P(TermsGate, ThePersonAndTheOwnerEachGetTheirIntroduction)
{
    open();
    EXPECT_EQ(textOf(gate, "terms-intro"),
              say("Sebelum memakai Kuvra Work, baca ketentuan penggunaan dan pemberitahuan privasi: apa yang disimpan "
                  "perusahaan tentang Anda, dan hak Anda.",
                  "Before using Kuvra Work, read the terms of use and privacy notice: what the company keeps about "
                  "you, and your rights."));
    EXPECT_EQ(gate->findChildren<QWidget *>("terms-document").size(), 1);
    // The company's terms of service, not asked of this person, can still be read.
    EXPECT_TRUE(testing::shows(gate, "terms-read-other"));

    // A second rig, with its own controller. The copied handlers still capture this fixture, so
    // the new value of needs is what the owner's rig is told. It has to be set before that rig
    // asks.
    ScreenRig owner;
    owner.answers = rig.answers;
    needs = Json::array({"company", "person"});
    owner.storeOwner();
    // The gate takes its terms in the constructor, so the lambda waits for them first. due() can't
    // serve here: it reads the controller of the other rig.
    auto *ownerGate = owner.show(new KuvraTermsGate([&] {
        spinUntil([&] {
            const auto &state = owner.controller()->state();
            return state.hasValue() && std::holds_alternative<Enrolled>(state.value())
                && std::holds_alternative<TermsToAccept>(std::get<Enrolled>(state.value()).terms);
        });
        return std::get<TermsToAccept>(std::get<Enrolled>(owner.controller()->state().value()).terms);
    }()));
    EXPECT_EQ(textOf(ownerGate, "terms-intro"),
              say("Sebagai pemilik, Anda menyetujui syarat layanan Kuvra atas nama perusahaan, serta ketentuan "
                  "penggunaan dan pemberitahuan privasi untuk diri Anda.",
                  "As the owner, you accept the Kuvra terms of service on the company's behalf, and the terms of use "
                  "and privacy notice for yourself."));
    // Both kinds are asked of the owner, which leaves no other document to offer for reading.
    EXPECT_EQ(ownerGate->findChildren<QWidget *>("terms-document").size(), 2);
    EXPECT_EQ(ownerGate->findChild<QWidget *>("terms-read-other"), nullptr);
}

TEST_P(TermsGate, AFailedAcceptanceKeepsThePageAndASuccessClearsTheTerms)
{
    open();
    rig.answers["terms.accept"] = [](const ReceivedCall &) { return CallAnswer::withError("failed", "No database"); };
    testing::clickOn(gate, "terms-accept");
    ASSERT_TRUE(spinUntil([&] { return currentAppSnackBar(gate->window()) != nullptr; }));
    EXPECT_EQ(currentAppSnackBar(gate->window())->message(),
              say("Belum tersambung ke kepala toko. Coba lagi sebentar lagi.",
                  "Not connected to the head yet. Try again in a moment."));
    // The snack bar can show while the page is still busy, and the next click needs a page that
    // takes it.
    ASSERT_TRUE(spinUntil([&] { return !page()->busy(); }));
    EXPECT_TRUE(page()->isVisible());
    EXPECT_FALSE(gate->declined());

    // Emptying needs makes the next terms.status report nothing to accept, which is how the
    // controller gets to TermsCleared.
    rig.answers["terms.accept"] = [this](const ReceivedCall &) {
        needs = Json::array();
        return CallAnswer::withResult(nullptr);
    };
    testing::clickOn(gate, "terms-accept");
    ASSERT_TRUE(spinUntil([&] { return terms() && std::holds_alternative<TermsCleared>(*terms()); }));
    // Searched from the back, since an earlier terms.accept was answered with an error. The last
    // one must name the person's document at p2 and the language being read, "en" in the English
    // run.
    const auto accepted = std::find_if(rig.calls.rbegin(), rig.calls.rend(),
                                       [](const ReceivedCall &c) { return c.name == "terms.accept"; });
    EXPECT_EQ(accepted->arguments,
              (Json{{"document", "person"}, {"version", "p2"}, {"language", english() ? "en" : "id"}}));
}

TEST_P(TermsGate, ADeclinedGateReadsAgainOrLeavesTheCompany)
{
    // Kept from before the gate opens, to compare with isFor below.
    const TermsToAccept shown = due();
    open();
    QPointer<TermsPage> first = page();
    // Switches the page away from the app's language, so that the check after reading again can
    // tell a fresh page from a kept one.
    testing::clickOn(gate, "terms-language");
    testing::clickOn(gate, "terms-decline");
    EXPECT_TRUE(gate->declined());
    // Lets pending layout and painting happen before the window is grabbed into a picture beside
    // the test program.
    QApplication::processEvents();
    gate->window()->grab().save(QCoreApplication::applicationDirPath() + "/" + shot("terms-declined") + ".png");
    EXPECT_EQ(textOf(gate, "terms-gate-title"), say("Belum menyetujui", "Not accepted"));
    EXPECT_EQ(textOf(gate, "terms-gate-declined-text"),
              say("Tanpa menyetujui ketentuan ini, Anda tidak bisa memakai Kuvra Work untuk perusahaan ini. Anda bisa "
                  "membacanya lagi, atau keluar dari perusahaan.",
                  "Without accepting these terms, you can't use Kuvra Work for this company. You can read them "
                  "again, or leave the company."));

    // The same documents reported again keep this gate as it is; new versions need a new one.
    EXPECT_TRUE(gate->isFor(shown));
    // Differs from the shown terms in the version alone, p3 for p2, with the same kind and texts.
    // That is enough for isFor to say no.
    TermsToAccept newer = shown;
    newer.documents[0] = TermsDocument(TermsKind::person, "p3", newer.documents[0].texts());
    EXPECT_FALSE(gate->isFor(newer));

    testing::clickOn(gate, "terms-gate-read-again");
    EXPECT_FALSE(gate->declined());
    ASSERT_NE(page(), nullptr);
    // The old page may go only once the event loop runs, so its end is awaited. The new page
    // starts in the app's language again, whatever was chosen on the first.
    spinUntil([&] { return !first; });
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(page()->shownLanguage(), english() ? TermsLanguage::en : TermsLanguage::id);

    testing::clickOn(gate, "terms-decline");
    testing::clickOn(gate, "terms-gate-leave");
    ASSERT_TRUE(spinUntil([&] {
        const auto &state = rig.controller()->state();
        return state.hasValue() && std::holds_alternative<NotEnrolled>(state.value());
    }));
    // The stored entry must go too, not just the state in memory.
    EXPECT_FALSE(rig.vault->values().contains(ShellState::vaultKey));
}

// The TEST_P cases run only when instantiated with parameters, here the two languages.
KUVRA_BOTH_LANGUAGES(TermsGate);

} // namespace
} // namespace kuvra
