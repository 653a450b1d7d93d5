/*
 * Builds the shop that a test runs against from a PosSeedShop. The constructor opens the till with
 * a device certified for the shop's terminal and with the scopes the shop names, feeds it the seed
 * rows scope by scope through fromHead, and makes the repository on that same database last. Rows
 * a test adds later take the same path: head makes the next batch and the till's replica receives
 * it.
 */
#include "till_shop.h"

#include "support/run_task.h"

namespace kuvra::testing {

TestDevice tillDevice(const TestCompany &company, const QString &terminalId)
{
    const P256SoftwareKey key = TestCompany::keyFor(terminalId, 40);
    CertificateChain chain = company.branchHead.chain;
    // The new certificate goes in front of the branch Head's chain, since the branch Head's key
    // issued it: device first, then its issuers.
    chain.prepend(company.issue(key, DeviceRole::staff, company.branchHead.key, QStringLiteral("b1")));
    return TestDevice{key, chain};
}

namespace {

std::set<SyncScope> scopesOf(const PosSeedShop &shop)
{
    std::set<SyncScope> scopes{SyncScope::company(), SyncScope::branch(shop.branchId), SyncScope::kiosk(shop.branchId)};
    for (const PosSeedTerminal &terminal : shop.terminals)
        scopes.insert(SyncScope::branch(terminal.terminal.branchId));
    for (const PosSeedStock &stock : shop.stock)
        scopes.insert(SyncScope::branch(stock.branchId));
    for (const PosSeedCashier &cashier : shop.cashiers)
        scopes.insert(SyncScope::kiosk(cashier.branchId));
    return scopes;
}

} // namespace

const TestCompany &TillShop::company()
{
    static const TestCompany company;
    return company;
}

// The initialiser of till reads clock and dir, so the header must keep both declared before it.
TillShop::TillShop(const PosSeedShop &shop, const QString &path)
    : till(std::make_unique<TestTill>(company(), clock, path.isEmpty() ? dir.filePath("till.db") : path,
                                      tillDevice(company(), shop.terminalId), scopesOf(shop))),
      head(company().head, clock)
{
    for (const auto &[scope, writes] : headRowsOf(shop)) {
        if (!writes.empty())
            fromHead(scope, writes);
    }
    repository = std::make_unique<LocalPosRepository>(shop.branchId, till->database(), till->replica(), shop.terminalId,
                                                      clock);
}

void TillShop::fromHead(const SyncScope &scope, const std::vector<LocalWrite> &writes)
{
    runTask(till->replica().receive(head.next(scope, writes)));
}

std::vector<std::string> TillShop::everything() const
{
    std::vector<std::string> rows;
    // The table name in front of each row and the fixed order let a test compare two results
    // directly.
    for (const char *table : {"_sync_batches", "_sync_versions", "_sync_rows", "pos_terminals", "pos_terminal_cashiers",
                              "pos_shifts", "pos_sales", "pos_sale_lines", "catalog_stock_movements", "pos_pin_lockouts"}) {
        for (std::string &row : till->query(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2"))
            rows.push_back(std::string(table) + ": " + std::move(row));
    }
    return rows;
}

} // namespace kuvra::testing
