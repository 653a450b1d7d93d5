#pragma once

#include "pos_fakes/pos_seed_shop.h"

#include "sync/change.h"
#include "sync/sync_scope.h"

#include <QString>

#include <map>
#include <vector>

namespace kuvra::testing {

// PINs hashed as cheaply as the verifier allows; a stored hash carries its own costs.
QString cheapPinHash(const QString &pin);

// The rows the Head sends for a shop, by scope: the catalogue in company scope, the cashiers in
// their branch's kiosk scope, terminals, their cashiers and the stock in their branch's scope.
std::map<SyncScope, std::vector<LocalWrite>> headRowsOf(const PosSeedShop &shop);

} // namespace kuvra::testing
