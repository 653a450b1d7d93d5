/*
 * Runs approval backend tests on fake backends made one per device and kept by the harness. An
 * answer or failure set by a test becomes a replayable script: backends that exist get it at once,
 * and later ones get it inside make(), so a test may set answers before or after it makes a
 * backend. Arrivals are gathered from the backends and notices are passed to them.
 */
#include "approval_backend_harness.h"
#include "fake_approval_backend.h"

namespace kuvra::testing {
namespace {

// Scripts and arrivals are the harness's, so that every backend it made shares them.
class FakeHarness final : public ApprovalBackendHarness {
public:
    const TestCompany &company() const override { return company_; }

    std::shared_ptr<approvals::ApprovalBackend> make(
        const TestDevice &device, bool keyStore, bool certificate) override
    {
        auto backend = std::make_shared<FakeApprovalBackend>(
            company_, device, FakeApprovalBackend::Options{keyStore, certificate});
        // Replays in the order of recording, so a late backend goes through the same calls as an
        // early one.
        for (const auto &[method, script] : scripts_)
            script(*backend);
        backends_.push_back(backend);
        return backend;
    }

    void answer(const QString &method, nlohmann::json result) override
    {
        script(method, [method, result](FakeApprovalBackend &backend) { backend.answer(method, result); });
    }

    void fail(const QString &method, const std::string &code, const std::string &message) override
    {
        script(method,
            [method, code, message](FakeApprovalBackend &backend) { backend.fail(method, code, message); });
    }

    std::vector<Arrival> arrived() override
    {
        // Grouped by backend in the order they were made, not by time: the first device's arrivals
        // all precede the second's.
        std::vector<Arrival> all;
        for (const auto &backend : backends_) {
            for (const auto &arrival : backend->arrived())
                all.push_back({arrival.command, arrival.method, arrival.arguments});
        }
        return all;
    }

    void notify(const QSet<QString> &topics) override
    {
        for (const auto &backend : backends_)
            backend->notify(topics);
    }

private:
    using Script = std::function<void(FakeApprovalBackend &)>;

    void script(const QString &method, Script script)
    {
        // Existing backends run the script before it is moved into the list, since a moved-from
        // function can't be called reliably.
        for (const auto &backend : backends_)
            script(*backend);
        scripts_.emplace_back(method, std::move(script));
    }

    TestCompany company_;
    std::vector<std::pair<QString, Script>> scripts_;
    // Shared ownership keeps a backend's arrivals readable after the test drops its own pointer.
    std::vector<std::shared_ptr<FakeApprovalBackend>> backends_;
};

} // namespace

std::string approvalBackendTargetName(const ::testing::TestParamInfo<ApprovalBackendTarget> &info)
{
    return info.param.name;
}

ApprovalBackendTarget fakeApprovalTarget()
{
    return {"Fake", [] { return std::make_unique<FakeHarness>(); }};
}

} // namespace kuvra::testing
