/*
 * Builds the single replication rule set of the till from three groups of tables. Each group
 * function pairs table names with a TableSpec made by spec(), and tillManifest() merges the groups
 * into one manifest on its first call, which later calls return again.
 */
#include "till_manifest.h"

#include "sync/manifest.h"

namespace kuvra {
namespace {

using Roles = std::set<DeviceRole>;

const std::optional<Roles> anyRole = std::nullopt;

// Leaving out writers means no limit by role, and leaving out ownRows confines no role to its own
// rows. terms_till_accepted passes staff for both, so only staff devices write it and each only
// its own rows.
TableSpec spec(MergeKind kind, ScopeLevel level, std::optional<Roles> writers = anyRole, Roles ownRows = {})
{
    return TableSpec{kind, level, std::move(writers), std::move(ownRows)};
}

// A till writes its own terminal row and its terminal's cashier links; only the Head writes
// cashiers, which carry PIN hashes.
SyncManifest salesAndCatalogue()
{
    return SyncManifest({
        {"catalog_items", spec(MergeKind::record, ScopeLevel::company)},
        {"catalog_item_variants", spec(MergeKind::record, ScopeLevel::company)},
        {"pos_cashiers", spec(MergeKind::record, ScopeLevel::kiosk, Roles{DeviceRole::head})},
        {"pos_terminals", spec(MergeKind::record, ScopeLevel::branch, anyRole, {DeviceRole::staff})},
        {"pos_terminal_cashiers", spec(MergeKind::record, ScopeLevel::branch, anyRole, {DeviceRole::staff})},
        {"pos_shifts", spec(MergeKind::record, ScopeLevel::branch)},
        {"pos_sales", spec(MergeKind::event, ScopeLevel::branch)},
        {"pos_sale_lines", spec(MergeKind::event, ScopeLevel::branch)},
        {"catalog_stock_movements", spec(MergeKind::ledger, ScopeLevel::branch)},
    });
}

SyncManifest attendanceKiosk()
{
    return SyncManifest({
        {"attendance_kiosk_roster", spec(MergeKind::record, ScopeLevel::kiosk, Roles{DeviceRole::head})},
        {"attendance_kiosk_punches", spec(MergeKind::event, ScopeLevel::kiosk)},
    });
}

SyncManifest terms()
{
    return SyncManifest({
        {"terms_people", spec(MergeKind::record, ScopeLevel::kiosk, Roles{DeviceRole::head})},
        {"terms_till_accepted",
         spec(MergeKind::event, ScopeLevel::kiosk, Roles{DeviceRole::staff}, {DeviceRole::staff})},
    });
}

} // namespace

const SyncManifest &tillManifest()
{
    // A function-local static is initialised once, even with concurrent first calls, so the
    // returned reference stays good until the program exits.
    static const SyncManifest manifest = SyncManifest::merge({salesAndCatalogue(), attendanceKiosk(), terms()});
    return manifest;
}

} // namespace kuvra
