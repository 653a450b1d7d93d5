#pragma once

#include "pos/domain/cashier.h"
#include "pos/domain/money.h"
#include "pos/domain/terminal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kuvra::testing {

struct PosSeedCashier {
    QString id;
    QString name;
    CashierRole role = CashierRole::cashier;
    QString pin;
    QString branchId;
    bool active = true;
};

struct PosSeedTerminal {
    Terminal terminal;
    QStringList cashierIds; // who may sign in on it
};

struct PosSeedVariant {
    QString id;
    QString name;
    Money price = 0;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    bool active = true;
};

struct PosSeedItem {
    QString id;
    QString name;
    Money price = 0;
    std::optional<QString> sku;
    // Only the fake keeps an item's own barcode: the till's catalogue has barcodes on variants
    // alone, so the contract's seed gives none here.
    std::optional<QString> barcode;
    std::optional<QString> category;
    std::optional<QString> unit;
    std::optional<QString> imageUrl;
    bool active = true;
    QList<PosSeedVariant> variants;
};

// Units on hand of a variant, or of an item without variants, in a branch.
struct PosSeedStock {
    QString branchId;
    QString itemId;
    std::optional<QString> variantId;
    std::int64_t units = 0;
};

// A shop as a store holds it before the till works: the till's branch and terminal, the
// branch's terminals, cashiers, catalogue and stock. Every store implementation seeds itself
// from this, so the same contract runs on all of them.
struct PosSeedShop {
    QString branchId;
    QString terminalId; // this till's terminal
    QList<PosSeedTerminal> terminals;
    QList<PosSeedCashier> cashiers;
    QList<PosSeedItem> items;
    QList<PosSeedStock> stock;

    // Branch "b1" ("Cabang Utama") with this till's terminal TRM-482 (one shift at a time) and
    // TRM-593 (two), branch "b2" with TRM-641. Cashiers of b1 on TRM-482: Ani (cashier, 1111),
    // Budi (senior, 2222), Citra (manager, 3333), Dewi (admin, 4444), Eko (cashier, 1111, Ani's
    // PIN too), Fajar (inactive, 5555); Gita (cashier, 6666) is on TRM-593 only. Catalogue: Kopi
    // Susu with the variants Kecil (15000, 5 in b1) and Besar (20000, 2 in b1) and an inactive
    // Jumbo; Roti Bakar without variants (12000, 3 in b1, 50 in b2); the inactive Teh Manis.
    static PosSeedShop standard();
};

namespace seed {
inline const QString branch = QStringLiteral("b1");
inline const QString branchName = QStringLiteral("Cabang Utama");
inline const QString otherBranch = QStringLiteral("b2");
inline const QString terminal = QStringLiteral("pos-0a4820");
inline const QString secondTerminal = QStringLiteral("pos-0b5930");
inline const QString otherBranchTerminal = QStringLiteral("pos-0c6a41");
inline const QString kopi = QStringLiteral("i-kopi");
inline const QString kopiKecil = QStringLiteral("v-kopi-s");
inline const QString kopiBesar = QStringLiteral("v-kopi-l");
inline const QString roti = QStringLiteral("i-roti");
inline const QString teh = QStringLiteral("i-teh");

inline const Cashier ani{QStringLiteral("c-ani"), QStringLiteral("Ani"), CashierRole::cashier};
inline const Cashier budi{QStringLiteral("c-budi"), QStringLiteral("Budi"), CashierRole::senior};
inline const Cashier citra{QStringLiteral("c-citra"), QStringLiteral("Citra"), CashierRole::manager};
inline const Cashier dewi{QStringLiteral("c-dewi"), QStringLiteral("Dewi"), CashierRole::admin};
inline const Cashier eko{QStringLiteral("c-eko"), QStringLiteral("Eko"), CashierRole::cashier};
inline const Cashier fajar{QStringLiteral("c-fajar"), QStringLiteral("Fajar"), CashierRole::cashier};
inline const Cashier gita{QStringLiteral("c-gita"), QStringLiteral("Gita"), CashierRole::cashier};
} // namespace seed

} // namespace kuvra::testing
