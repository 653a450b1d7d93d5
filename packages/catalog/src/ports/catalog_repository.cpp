/*
 * Builds the two special write failures and a provider whose factory only throws.
 */
#include "catalog_repository.h"

namespace kuvra {

// The base is initialised before the member, so requestId is still whole when its text is copied.
ApprovalPending::ApprovalPending(QString requestId)
    : KuvraError("ApprovalPending", requestId.toStdString(), "ApprovalPending(" + requestId.toStdString() + ")"),
      requestId_(std::move(requestId))
{
}

CatalogAlreadyImported::CatalogAlreadyImported()
    : KuvraError("CatalogAlreadyImported", {}, "CatalogAlreadyImported")
{
}

const Provider<CatalogRepository> catalogRepositoryProvider(
    QStringLiteral("catalogRepositoryProvider"), [](ProviderContainer &) -> std::shared_ptr<CatalogRepository> {
        throw StateError("The host must override catalogRepositoryProvider");
    });

} // namespace kuvra
