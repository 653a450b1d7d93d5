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
