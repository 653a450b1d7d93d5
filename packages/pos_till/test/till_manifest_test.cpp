/*
 * Holds the till's replication manifest to a fixed list. Each table's rule is flattened into one
 * line of text and the whole map is compared at once, so an added, dropped or altered table fails
 * the test. A second test merges that manifest with the replica's own system tables, which must go
 * through without an exception.
 */
#include "pos_till/till_manifest.h"

#include "sync/manifest.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

// Absent writers print "any" while an empty role set prints "none", so the two cases stay
// distinct; pos_cashiers comes out as "record kiosk head none".
std::string describe(const TableSpec &spec)
{
    const auto roles = [](const std::set<DeviceRole> &set) {
        std::string text;
        // A std::set iterates in sorted order, so the joined text does not depend on how the
        // manifest lists the roles.
        for (DeviceRole role : set)
            text += (text.empty() ? "" : ",") + roleName(role).toStdString();
        return text.empty() ? std::string("none") : text;
    };
    return std::string(mergeKindName(spec.kind)) + " " + std::string(scopeLevelName(spec.level)) + " "
           + (spec.writers ? roles(*spec.writers) : std::string("any")) + " " + roles(spec.ownRows);
}

TEST(TillManifestTest, DeclaresEachReplicatedTableAndNothingElse)
{
    // table: kind, level, writers, own-row roles.
    const std::map<std::string, std::string> expected = {
        {"catalog_items", "record company any none"},
        {"catalog_item_variants", "record company any none"},
        {"pos_cashiers", "record kiosk head none"},
        {"pos_terminals", "record branch any staff"},
        {"pos_terminal_cashiers", "record branch any staff"},
        {"pos_shifts", "record branch any none"},
        {"pos_sales", "event branch any none"},
        {"pos_sale_lines", "event branch any none"},
        {"catalog_stock_movements", "ledger branch any none"},
        {"attendance_kiosk_roster", "record kiosk head none"},
        {"attendance_kiosk_punches", "event kiosk any none"},
        {"terms_people", "record kiosk head none"},
        {"terms_till_accepted", "event kiosk staff staff"},
    };
    std::map<std::string, std::string> actual;
    for (const auto &[table, spec] : tillManifest().tables())
        actual[table.toStdString()] = describe(spec);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(tillManifest().spec("pos_pin_lockouts"), nullptr);
    // Compares addresses: both calls must return one and the same object, not equal copies.
    EXPECT_EQ(&tillManifest(), &tillManifest());
}

TEST(TillManifestTest, JoinsTheReplicasOwnSystemTables)
{
    EXPECT_NO_THROW(SyncManifest::merge({tillManifest(), SyncManifest::system()}));
}

} // namespace
} // namespace kuvra
