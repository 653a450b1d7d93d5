#pragma once

#include "attendance/kiosk/local_kiosk.h"

#include "till/test_till.h"

#include "support/manual_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kuvra::testing {

// A till of branch b1 whose roster came from the branch Head: alice (PIN 1234), Bob (PIN 5678),
// Cici without a PIN, Dedi no longer active, Eka of branch b2 (PIN 2468) and a person without a
// name (PIN 1357). PINs are hashed cheaply; the kiosk verifies whatever costs a hash carries.
class KioskFixture : public ::testing::Test {
protected:
    KioskFixture();

    // A kiosk made now, as the till makes one when it opens.
    std::unique_ptr<LocalKiosk> openKiosk(const QString &branch = QStringLiteral("b1"));

    KioskPerson person(const char *id, const char *branch = "b1") const;

    // "punched at <moment>", or the failure's what().
    std::string attempt(LocalKiosk &kiosk, const char *personId, const char *pin, LocalKiosk::Gate gate = {});

    // The person's lockout row as "count|until".
    std::vector<std::string> lockout(const char *personId) const;

    void setRoster(const char *rowId, SyncColumns columns);

    const TestCompany company;
    ManualClock clock{1'772'326'800'000}; // 2026-03-01T01:00:00Z
    QTemporaryDir dir;
    TestTill till{company, clock, dir.filePath("till.db")};
    BatchAuthor head{company.branchHead, clock};
    const SyncScope kioskScope = SyncScope::kiosk("b1");
};

} // namespace kuvra::testing
