#pragma once

#include "approval_backend/fake_approval_backend.h"

#include <memory>

namespace kuvra::testing {

// What the Head holds for the approval section of the test company: one flow, one request waiting
// for the owner, one device asking to become an approver and two approvers. Every write that
// reaches the fake backend changes what it answers next, and a change notice follows, as on a
// real Head. poll() applies the writes that arrived since the last call.
class DemoHead {
public:
    DemoHead(const TestCompany &company, std::shared_ptr<FakeApprovalBackend> backend);

    void poll();

private:
    nlohmann::json storedFlow(nlohmann::json flow, std::string id = {});
    bool apply(const std::string &method, const nlohmann::json &arguments);
    void publish();

    std::shared_ptr<FakeApprovalBackend> backend_;
    nlohmann::json approvers_;
    nlohmann::json flows_;
    nlohmann::json delegates_ = nlohmann::json::array();
    nlohmann::json asks_;
    std::size_t seen_ = 0;
    int made_ = 0;
};

} // namespace kuvra::testing
