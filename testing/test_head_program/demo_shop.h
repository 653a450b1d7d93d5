#pragma once

#include "pos_fakes/pos_seed_shop.h"

#include "sync/change.h"
#include "sync/sync_scope.h"

#include <QList>
#include <QString>

#include <map>
#include <vector>

namespace kuvra::testing {

// Someone who may punch in and out at the branch's attendance kiosk.
struct DemoKioskPerson {
    QString rowId;
    QString personId;
    QString name;
    QString pin;
};

// A small coffee shop in branch b1 for trying a till by hand: drinks, food and snacks with stock
// on hand, three cashiers (each with a PIN of their own) and no terminals yet: a till that
// enrols registers itself and links the cashiers.
PosSeedShop demoShop();

// The branch's kiosk roster: the three cashiers and a cook, each with a kiosk PIN unlike their
// till PIN.
QList<DemoKioskPerson> demoKioskRoster();

// Everything the Head holds for the demo shop, by scope: the shop's rows and the kiosk roster.
std::map<SyncScope, std::vector<LocalWrite>> demoHeadRows();

} // namespace kuvra::testing
