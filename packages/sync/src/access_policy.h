#pragma once

#include "sync/certificate.h"
#include "sync/sync_scope.h"

namespace kuvra {

class ChangeBatch;
class Snapshot;
class SyncManifest;

// Only head and staff devices read replicated data: the company head every scope, others the
// company scope and their own branch's scopes.
bool mayRead(const DeviceCertificate &certificate, const SyncScope &scope);
// The company head writes every scope; a branch head or staff only its own branch's scopes.
bool mayWrite(const DeviceCertificate &certificate, const SyncScope &scope);

// Decides whether a received batch or snapshot may be taken; throws BatchRejected when not.
class BatchPolicy {
public:
    virtual ~BatchPolicy() = default;
    virtual void check(const ChangeBatch &batch, const SyncManifest &manifest) const = 0;
    virtual void checkSnapshot(const Snapshot &snapshot) const = 0;
};

// For a till that has not enrolled yet and so has no certificates to judge by.
class AllowAllPolicy final : public BatchPolicy {
public:
    static const AllowAllPolicy &instance();

    void check(const ChangeBatch &, const SyncManifest &) const override {}
    void checkSnapshot(const Snapshot &) const override {}
};

// Judges by the certificates of the till's enrolment. The directory must outlive the policy.
class RolePolicy final : public BatchPolicy {
public:
    explicit RolePolicy(const CertificateDirectory &directory) : directory_(&directory) {}

    void check(const ChangeBatch &batch, const SyncManifest &manifest) const override;
    void checkSnapshot(const Snapshot &snapshot) const override;

private:
    const CertificateDirectory *directory_;
};

} // namespace kuvra
