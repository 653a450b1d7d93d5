/*
 * Checks the small helpers that approval screens share: the backend provider, status labels and
 * icons, guard, inSection and the empty-list view. Most weight is on guard, which runs a task for
 * a widget and turns its end into a bool: true and silent on success, false with a snack bar on
 * failure, false and silent once the widget is gone. The guard tests need the full screen fixture,
 * while the provider and status tests run without it.
 */
#include "approval_screen_fixture.h"

#include "approvals/approval_backend.h"
#include "approvals/lookup_scope.h"
#include "approvals/screen_helpers.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"

#include "approval_strings.h"

#include "support/failure_message.h"

#include <QCoro/QCoroTimer>
#include <QLayout>
#include <QPointer>

#include <set>

namespace kuvra::testing {
namespace {

using approvals::guard;

TEST(ApprovalBackendProvider, FailsUntilTheHostOverridesIt)
{
    auto providers = ProviderContainer::create();
    EXPECT_EQ(failureMessage<StateError>([&] { providers->read(approvals::approvalBackendProvider); }),
        "The host must override approvalBackendProvider");
}

TEST(ApprovalStatus, LabelsInBothLanguagesAndUnknownTextsAsTheyCome)
{
    // The last two rows have no translation: an unknown status and a known one in the wrong case.
    // Both come back unchanged in either language, so matching is case-sensitive.
    const std::vector<std::tuple<const char *, const char *, const char *>> labels = {
        {"pending", "Menunggu", "Pending"},
        {"in_progress", "Diproses", "In progress"},
        {"approved", "Disetujui", "Approved"},
        {"rejected", "Ditolak", "Rejected"},
        {"cancelled", "Dibatalkan", "Cancelled"},
        {"expired", "Kedaluwarsa", "Expired"},
        {"delegated", "Diwakilkan", "Delegated"},
        {"skipped", "Dilewati", "Skipped"},
        {"on_hold", "on_hold", "on_hold"},
        {"Pending", "Pending", "Pending"},
    };
    inBothLanguages([&](Language language) {
        for (const auto &[wire, indonesian, english] : labels)
            EXPECT_EQ(approvals::statusLabel(wire), language == Language::english ? english : indonesian)
                << wire;
    });
    EXPECT_EQ(approvals::approvalStringTable().in(Language::indonesian).title.toString(), "Persetujuan");
    EXPECT_EQ(approvals::approvalStringTable().in(Language::english).title.toString(), "Approvals");
}

TEST(ApprovalStatus, IconsTellUndecidedFromEachOutcome)
{
    using S = ApprovalRequestStatus;
    EXPECT_EQ(approvals::statusIcon(S::pending), approvals::statusIcon(S::inProgress));
    // A set drops duplicates, so a size of 5 holds only if all five icons differ. inProgress is
    // left out because it shares the icon of pending.
    const std::set<char16_t> outcomes = {approvals::statusIcon(S::pending),
        approvals::statusIcon(S::approved), approvals::statusIcon(S::rejected),
        approvals::statusIcon(S::cancelled), approvals::statusIcon(S::expired)};
    EXPECT_EQ(outcomes.size(), 5u);
}

class Guard : public ApprovalScreens {};

// Suspends once before throwing, so the failure arrives through the event loop as a real call's
// would. The exception is taken by value and so lives in the coroutine's own frame.
QCoro::Task<void> failingWith(std::exception_ptr failure)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    std::rethrow_exception(failure);
}

TEST_F(Guard, ShowsACallFailedsMessageAloneAndAnyOtherFailureWhole)
{
    start(c.owner);
    EXPECT_TRUE(runTask(guard(root, []() -> QCoro::Task<void> { co_return; })));
    EXPECT_EQ(snackBar(), "");

    // CallFailed shows its message alone, StateError gets its type name in front, and a plain
    // standard exception shows its what() text.
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {std::make_exception_ptr(CallFailed("conflict", "Someone decided first")), "Someone decided first"},
        {std::make_exception_ptr(StateError("This phone holds no approval key")),
            "StateError: This phone holds no approval key"},
        {std::make_exception_ptr(std::runtime_error("plain")), "plain"},
    };
    for (const auto &[failure, shown] : cases) {
        start(c.owner); // a fresh window, so no snack bar waits behind another
        EXPECT_FALSE(runTask(guard(root, [failure] { return failingWith(failure); })));
        EXPECT_EQ(snackBar(), shown);
    }
}

TEST_F(Guard, AScreenGoneBeforeTheEndShowsNothing)
{
    start(c.owner);
    // Becomes null when the widget is deleted, which lets the end of the task be told from one
    // with a living screen.
    QPointer<QWidget> screen = new QWidget(root);
    screen->show();
    DeferredAnswer answer = backend->defer("approval.saveDelegate");
    bool finished = false;
    // Starts as true, so the false expected at the end can only have come from guard.
    bool result = true;
    auto fake = backend;
    const auto body = [&]() -> QCoro::Task<void> {
        auto guarded = guard(screen, [fake]() -> QCoro::Task<void> {
            auto sending = fake->command("approval.saveDelegate", {{"id", "dl-1"}});
            co_await sending;
        });
        result = co_await guarded;
        finished = true;
    };
    // The task and the lambda it runs from stay in local variables until the end, because the
    // coroutine uses the lambda's captures after it resumes.
    auto running = body();
    // Deleting the screen before the command was sent would not test a late failure.
    ASSERT_TRUE(spinUntil([&] { return answer.asked(); }));
    delete screen;
    answer.fail("failed", "Too late");
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_FALSE(result);
    EXPECT_EQ(currentAppSnackBar(window.get()), nullptr);
}

TEST_F(Guard, InSectionCarriesTheProvidersAndTheLookup)
{
    start(c.owner);
    // Has no parent, so the providers and lookup found below can only have come through inSection.
    auto page = std::make_unique<QWidget>();
    approvals::inSection(root, page.get());
    EXPECT_EQ(ProviderScope::of(page.get()).read(approvals::approvalBackendProvider), backend);
    EXPECT_EQ(approvals::LookupScope::of(page.get()), approvals::LookupScope::of(root));
    // A widget in no section: the lookup throws instead of giving back null.
    QWidget stray;
    EXPECT_EQ(failureMessage<StateError>([&] { approvals::LookupScope::of(&stray); }),
        "No LookupScope above this widget");

    approvals::Empty empty("Belum ada permintaan");
    EXPECT_EQ(empty.findChild<StyledText *>("emptyText")->text(), "Belum ada permintaan");
    EXPECT_EQ(empty.layout()->contentsMargins(), QMargins(24, 24, 24, 24));
}

} // namespace
} // namespace kuvra::testing
