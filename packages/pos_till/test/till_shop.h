#pragma once

#include "pos_till/local_pos_repository.h"
#include "till/head_rows.h"
#include "till/test_till.h"

#include "pos_fakes/pos_seed_shop.h"
#include "support/manual_clock.h"

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kuvra::testing {

// The stock book's stocks and malformed counts, and the same worked out from every movement, for
// the keys where either is not zero.
inline const std::string stockBookSql =
    "SELECT branch_id, item_id, variant_id, (stock_high << 32) + stock_low AS stock, malformed FROM pos_stock_on_hand"
    " WHERE stock <> 0 OR malformed <> 0 ORDER BY 1, 2, 3";
inline const std::string stockSumsSql =
    "SELECT branch_id, item_id, variant_id, sum(CASE WHEN typeof(delta) = 'integer' THEN delta ELSE 0 END) AS stock,"
    " count(*) - count(CASE WHEN typeof(delta) = 'integer' THEN 1 END) AS malformed FROM catalog_stock_movements"
    " WHERE branch_id IS NOT NULL AND item_id IS NOT NULL AND variant_id IS NOT NULL"
    " GROUP BY 1, 2, 3 HAVING stock <> 0 OR malformed <> 0 ORDER BY 1, 2, 3";

// Sales per terminal with their latest time, as tallied and as counted from every sale.
inline const std::string terminalTallySql =
    "SELECT terminal_id, sales, latest FROM pos_terminal_sales WHERE sales <> 0 ORDER BY 1";
inline const std::string terminalCountSql =
    "SELECT terminal_id, count(*), max(created_at) FROM pos_sales WHERE terminal_id IS NOT NULL GROUP BY 1 ORDER BY 1";

// The till's own device for a terminal id: a staff certificate of branch b1 from the branch Head.
TestDevice tillDevice(const TestCompany &company, const QString &terminalId);

// A till of the shop's branch on a real SQLCipher file, its catalogue, cashiers, terminals and
// stock received from the company Head as signed batches, and its sales store. The till also
// holds the scopes of the other branches the shop names, so that their rows arrive too.
class TillShop {
public:
    explicit TillShop(const PosSeedShop &shop = PosSeedShop::standard(), const QString &path = {});

    static const TestCompany &company();

    // One batch from the company Head, received as the sync would.
    void fromHead(const SyncScope &scope, const std::vector<LocalWrite> &writes);
    std::vector<std::string> query(const std::string &sql) const { return till->query(sql); }
    // Every stored batch and version, and every row of the shop's tables, as text.
    std::vector<std::string> everything() const;

    ManualClock clock;
    QTemporaryDir dir;
    std::unique_ptr<TestTill> till;
    BatchAuthor head;
    std::unique_ptr<LocalPosRepository> repository;
};

} // namespace kuvra::testing
