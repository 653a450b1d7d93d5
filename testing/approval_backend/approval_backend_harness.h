#pragma once

#include "approvals/approval_backend.h"

#include "fixtures/test_company.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <memory>
#include <vector>

namespace kuvra::testing {

// What the contract of the approval backend port needs of the far side of one implementation:
// a backend for a device of the test company, scripted answers, and what arrived there.
class ApprovalBackendHarness {
public:
    struct Arrival {
        bool command = false;
        QString method;
        nlohmann::json arguments;
    };

    virtual ~ApprovalBackendHarness() = default;

    virtual const TestCompany &company() const = 0;
    // A backend for device, with an approval key store when keyStore and, when certificate, the
    // device's own approval certificate (if the company has one for it) in its enrolment.
    virtual std::shared_ptr<approvals::ApprovalBackend> make(
        const TestDevice &device, bool keyStore, bool certificate)
        = 0;
    // Answers for method, used in order; the last one answers every later call.
    virtual void answer(const QString &method, nlohmann::json result) = 0;
    virtual void fail(const QString &method, const std::string &code, const std::string &message) = 0;
    // Calls and commands that arrived so far, in order.
    virtual std::vector<Arrival> arrived() = 0;
    // A change notice naming topics.
    virtual void notify(const QSet<QString> &topics) = 0;
};

struct ApprovalBackendTarget {
    const char *name;
    std::function<std::unique_ptr<ApprovalBackendHarness>()> make;
};

// The contract's test suite; each implementation instantiates it with its own target:
//   INSTANTIATE_TEST_SUITE_P(Fake, ApprovalBackendContract, ::testing::Values(fakeApprovalTarget()),
//                            approvalBackendTargetName);
class ApprovalBackendContract : public ::testing::TestWithParam<ApprovalBackendTarget> {
protected:
    void SetUp() override { harness = GetParam().make(); }

    std::unique_ptr<ApprovalBackendHarness> harness;
};

std::string approvalBackendTargetName(const ::testing::TestParamInfo<ApprovalBackendTarget> &info);

// The target of FakeApprovalBackend.
ApprovalBackendTarget fakeApprovalTarget();

} // namespace kuvra::testing
