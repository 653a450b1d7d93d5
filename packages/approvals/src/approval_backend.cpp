/*
 * Decides whether a device can sign approvals and defines the two providers through which screens
 * reach their backend and clock, the backend one failing until a host overrides it.
 */
#include "approval_backend.h"

#include "sync/errors.h"

namespace kuvra::approvals {

bool canSignApprovals(const ApprovalBackend &backend)
{
    return backend.approvalKeys() != nullptr && backend.enrolment().approval().has_value();
}

const Provider<ApprovalBackend> approvalBackendProvider(
    QStringLiteral("approvalBackendProvider"), [](ProviderContainer &) -> std::shared_ptr<ApprovalBackend> {
        throw StateError("The host must override approvalBackendProvider");
    });

// The deleter does nothing because the system clock is not this pointer's to delete.
const Provider<Clock> approvalClockProvider(QStringLiteral("approvalClockProvider"),
    [](ProviderContainer &) { return std::shared_ptr<Clock>(&Clock::system(), [](Clock *) {}); });

} // namespace kuvra::approvals
