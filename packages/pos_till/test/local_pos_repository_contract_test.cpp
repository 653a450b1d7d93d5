// The till's store keeps the sales module's contract, on SQLCipher, with its shop sent by the
// Head.
#include "till_shop.h"

#include "pos_fakes/pos_repository_contract.h"

#include "pos/ports/pos_ports.h"

namespace kuvra::testing {
namespace {

class TillStoreHarness final : public PosRepositoryHarness {
public:
    explicit TillStoreHarness(const PosSeedShop &shop) : shop_(shop) {}
    PosRepository &repository() override { return *shop_.repository; }
    QDateTime now() const override { return posNow(shop_.clock); }
    void advance(std::chrono::milliseconds by) override { shop_.clock.advance(by); }

private:
    TillShop shop_;
};

struct TillStore {
    static std::unique_ptr<PosRepositoryHarness> create(const PosSeedShop &shop)
    {
        return std::make_unique<TillStoreHarness>(shop);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Till, PosRepositoryContract, ::testing::Types<TillStore>);

} // namespace
} // namespace kuvra::testing
