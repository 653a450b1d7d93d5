/*
 * Runs the shared approval backend contract against the fake target alone.
 */
#include "approval_backend/approval_backend_harness.h"

namespace kuvra::testing {

INSTANTIATE_TEST_SUITE_P(
    Fake, ApprovalBackendContract, ::testing::Values(fakeApprovalTarget()), approvalBackendTargetName);

} // namespace kuvra::testing
