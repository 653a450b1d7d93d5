/*
 * Runs the shared repository contract against the in-memory fake, then checks the controls that
 * only the fake has. The contract suite receives a type whose create() returns a harness, and that
 * harness joins one store to one manual clock, so moving time on needs no waiting. The separate
 * test covers injected failures, held calls and the call log.
 */
#include "pos_fakes/fake_pos_repository.h"
#include "pos_fakes/pos_repository_contract.h"
#include "support/manual_clock.h"

#include "pos/ports/pos_ports.h"

namespace kuvra::testing {
namespace {

// The fake keeps the same contract as the till's store, so tests built on it mean something.
class FakeStoreHarness final : public PosRepositoryHarness {
public:
    explicit FakeStoreHarness(const PosSeedShop &shop) : store_(shop, clock_) {}
    PosRepository &repository() override { return store_; }
    QDateTime now() const override { return posNow(clock_); }
    void advance(std::chrono::milliseconds by) override { clock_.advance(by); }

private:
    // Declared before store_, because members are built in declaration order and the store's
    // constructor takes the clock.
    ManualClock clock_;
    FakePosRepository store_;
};

struct FakeStore {
    static std::unique_ptr<PosRepositoryHarness> create(const PosSeedShop &shop)
    {
        return std::make_unique<FakeStoreHarness>(shop);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, PosRepositoryContract, ::testing::Types<FakeStore>);

TEST(FakePosRepository, InjectedFailuresHoldsAndTheCallLog)
{
    ManualClock clock;
    FakePosRepository store(PosSeedShop::standard(), clock);
    store.failNext(PosCall::getShift, StateError("disk full"));
    EXPECT_THROW(runTask(store.getShift("x")), StateError);
    EXPECT_THROW(runTask(store.getShift("x")), PosNotFound) << "a failure is injected once";

    store.hold(PosCall::verifyPin);
    bool answered = false;
    auto verifyLater = [&]() -> QCoro::Task<void> {
        co_await store.verifyPin(seed::ani.id, "1111");
        answered = true;
    };
    // The closure has a name because the coroutine reads its captures through it after suspending.
    auto waiting = verifyLater();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    store.release(PosCall::verifyPin);
    EXPECT_TRUE(spinUntil([&] { return answered; }));

    // The call that threw the injected failure is counted too.
    EXPECT_EQ(store.count(PosCall::getShift), 2);
    EXPECT_EQ(store.calls().last().arguments, QStringList({seed::ani.id, "1111"}));
}

} // namespace
} // namespace kuvra::testing
