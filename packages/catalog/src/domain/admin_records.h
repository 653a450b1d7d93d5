#pragma once

#include "pos/domain/money.h"
#include "pos/domain/pos_enums.h"
#include "pos/domain/value_copy.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

namespace kuvra {

// A branch of the company.
struct AdminBranch {
    QString id;
    QString name;

    bool operator==(const AdminBranch &) const = default;
};

// A product as the Head keeps it for the whole company, with its stock at every branch.
struct AdminProduct {
    QString id;
    std::optional<QString> variantId;
    QString name;
    Money price = 0;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> category;
    std::optional<QString> unit;
    bool active = true;
    QMap<QString, std::int64_t> stock; // branch id to quantity

    // 0 for a branch the stock does not name.
    std::int64_t stockIn(const QString &branchId) const;

    bool operator==(const AdminProduct &) const = default;
    POS_WITH(Active, active)
};

// A person who may sign in with a PIN at the tills of one branch.
struct AdminCashier {
    QString id;
    QString name;
    CashierRole role = CashierRole::cashier;
    QString branchId;
    std::optional<QString> personId;
    bool active = true;

    bool operator==(const AdminCashier &) const = default;
};

// The person a new cashier is made for; it never travels as JSON.
struct AdminPerson {
    QString id;
    QString name;
    QString branchId;

    bool operator==(const AdminPerson &) const = default;
};

// The opening stock of a new product at one branch.
struct OpeningStock {
    QString branchId;
    std::int64_t qty = 0;

    bool operator==(const OpeningStock &) const = default;
};

// A new product (no id; the Head gives one) or a changed one, as the product dialog returns it.
struct ProductDraft {
    std::optional<QString> id;
    QString name;
    Money price = 0;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> category;
    std::optional<QString> unit;
    std::optional<OpeningStock> opening;

    bool operator==(const ProductDraft &) const = default;
};

// Four to eight ASCII digits 0-9 and nothing else: digits of other scripts do not count, and a
// trailing line break does not match.
extern const QRegularExpression pinPattern;
bool matchesPinPattern(const QString &pin);

// A new cashier (with the person it is made for) or a changed one. The plain PIN as typed stays
// on the device: hashedWith replaces it by its hash, and only the hash is ever written.
struct CashierDraft {
    using Hash = std::function<QCoro::Task<QString>(QString pin)>;

    std::optional<QString> id;
    std::optional<QString> personId;
    CashierRole role = CashierRole::cashier;
    bool active = true;
    std::optional<QString> pin;     // none keeps the current PIN
    std::optional<QString> pinHash; // PHC text; none keeps the current PIN

    // The same draft when it has no PIN; otherwise a copy carrying hash(pin) and no PIN.
    // ArgumentError "A PIN is 4 to 8 digits" (before hash is asked) for a PIN outside
    // pinPattern.
    QCoro::Task<CashierDraft> hashedWith(Hash hash) const;

    bool operator==(const CashierDraft &) const = default;
};

// Why the stock of a branch moves; written by name.
enum class StockReason { receiving, adjustment };
QString nameOf(StockReason reason);

// Readers of one row of a Head answer. A missing required key, or any key of another JSON kind
// (an integer given as 1.0 or "1" included), fails with TypeError; an unknown cashier role with
// FormatError.
AdminProduct productFromJson(const nlohmann::json &row);
AdminCashier cashierFromJson(const nlohmann::json &row);

// Writers; every key is present, null where a field is none.
nlohmann::json productToJson(const AdminProduct &product);
nlohmann::json productDraftToJson(const ProductDraft &draft);
// StateError "Hash the PIN before sending it" for a draft that still carries its PIN.
nlohmann::json cashierDraftToJson(const CashierDraft &draft);

} // namespace kuvra
