/*
 * Judges what a device may read or write from the role and branch in its certificate. mayRead()
 * and mayWrite() are plain rules over a certificate and a scope; RolePolicy applies the write rule
 * to a received batch and then asks the manifest about each change. A refusal leaves check() and
 * checkSnapshot() as BatchRejected, and a normal return means accepted.
 */
#include "access_policy.h"

#include "change.h"
#include "errors.h"
#include "manifest.h"
#include "snapshot.h"

namespace kuvra {
namespace {

bool isCompanyHead(const DeviceCertificate &certificate)
{
    return certificate.role == DeviceRole::head && !certificate.branch;
}

bool isOwnBranch(const DeviceCertificate &certificate, const SyncScope &scope)
{
    // The level is tested too, so a certificate without a branch can't match a company or
    // restricted scope, whatever branchId() gives there.
    const bool branchScope = scope.level() == ScopeLevel::branch || scope.level() == ScopeLevel::kiosk;
    return branchScope && certificate.branch == scope.branchId();
}

std::string stdText(const QString &value) { return value.toStdString(); }

} // namespace

bool mayRead(const DeviceCertificate &certificate, const SyncScope &scope)
{
    if (certificate.role != DeviceRole::head && certificate.role != DeviceRole::staff)
        return false;
    switch (scope.level()) {
    case ScopeLevel::company: return true;
    case ScopeLevel::branch:
    case ScopeLevel::kiosk: return isCompanyHead(certificate) || isOwnBranch(certificate, scope);
    case ScopeLevel::restricted: return isCompanyHead(certificate);
    }
    // Reached for a level the switch doesn't list, which is refused.
    return false;
}

bool mayWrite(const DeviceCertificate &certificate, const SyncScope &scope)
{
    if (isCompanyHead(certificate))
        return true;
    // Staff of branch A may write A's branch and kiosk scopes, but not the company scope, which
    // mayRead() does let them read.
    if (certificate.role == DeviceRole::head || certificate.role == DeviceRole::staff)
        return isOwnBranch(certificate, scope);
    return false;
}

const AllowAllPolicy &AllowAllPolicy::instance()
{
    static const AllowAllPolicy policy;
    return policy;
}

void RolePolicy::check(const ChangeBatch &batch, const SyncManifest &manifest) const
{
    const auto certificate = directory_->knownCertificateOf(batch.author());
    if (!certificate)
        throw BatchRejected("No certificate for " + stdText(batch.author()));
    const std::string writer = stdText(roleName(certificate->role)) + " " + stdText(certificate->device);
    if (!mayWrite(*certificate, batch.scope()))
        throw BatchRejected(writer + " may not write " + stdText(batch.scope().toString()));
    // One refused change throws and so refuses the whole batch. The company head passes the scope
    // test above for every scope but is still held to the table's rules here.
    for (const Change &change : batch.changes()) {
        // A table outside the manifest is refused before the policy runs; should one get here it
        // is refused rather than let through.
        const TableSpec *spec = manifest.spec(change.table());
        if (!spec || !spec->allows(certificate->role, certificate->device, change.row()))
            throw BatchRejected(
                writer + " may not write " + stdText(change.table()) + " " + stdText(change.row()));
    }
}

void RolePolicy::checkSnapshot(const Snapshot &snapshot) const
{
    const auto certificate = directory_->certificateOf(snapshot.signer());
    if (!certificate || !isCompanyHead(*certificate))
        throw BatchRejected(stdText(snapshot.signer()) + " may not sign a snapshot of "
                            + stdText(snapshot.scope().toString()));
}

} // namespace kuvra
