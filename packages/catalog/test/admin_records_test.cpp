#include "catalog/domain/admin_records.h"

#include "support/run_task.h"
#include "sync/errors.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;

// Holds every key a product can have, a negative stock, and one unknown key that reading has to
// ignore.
const Json fullProductRow = Json::parse(R"({
    "id": "p1", "variantId": "besar", "name": "Kopi susu", "price": 18000, "sku": "KS-1",
    "barcode": "899100", "category": "Minuman", "unit": "gelas", "active": true,
    "stock": {"b1": 12, "b2": -3}, "extra": "ignored"})");

// Takes the row by value, so the shared row stays whole for the next case; with() does the same.
Json without(Json row, const char *key)
{
    row.erase(key);
    return row;
}

Json with(Json row, const char *key, Json value)
{
    row[key] = std::move(value);
    return row;
}

TEST(AdminRecords, ProductRowsReadOrFail)
{
    const AdminProduct full = productFromJson(fullProductRow);
    EXPECT_EQ(full.id, "p1");
    EXPECT_EQ(full.variantId, QStringLiteral("besar"));
    EXPECT_EQ(full.price, 18000);
    EXPECT_EQ(full.stockIn("b2"), -3);
    // A branch the row does not mention counts as 0 and is not an error.
    EXPECT_EQ(full.stockIn("elsewhere"), 0);

    Json bare = fullProductRow;
    for (const char *key : {"variantId", "sku", "barcode", "category", "unit"})
        bare.erase(key);
    // The loop removed all five optional keys; unit comes back as null. So one check covers both
    // forms of "no value", the absent key and the null.
    bare["unit"] = nullptr;
    const AdminProduct minimal = productFromJson(bare);
    EXPECT_FALSE(minimal.variantId || minimal.sku || minimal.barcode || minimal.category || minimal.unit);

    // Types are strict and nothing is converted: 18000.0 is refused although it is a whole number,
    // and 1 does not pass for true. A wrong type in an optional field is refused as well, not read
    // as absent. The last entry is not an object at all.
    const Json refused[] = {
        without(fullProductRow, "active"),
        without(fullProductRow, "stock"),
        without(fullProductRow, "id"),
        with(fullProductRow, "price", "18000"),
        with(fullProductRow, "price", 18000.0),
        with(fullProductRow, "stock", Json::array()),
        with(fullProductRow, "stock", Json{{"b1", 1.5}}),
        with(fullProductRow, "active", 1),
        with(fullProductRow, "sku", 12),
        Json::array(),
    };
    for (const Json &row : refused)
        EXPECT_THROW(productFromJson(row), TypeError) << row.dump();
}

TEST(AdminRecords, CashierRowsReadOrFail)
{
    const Json row = Json::parse(
        R"({"id": "c1", "personId": null, "name": "Sari", "role": "senior", "branchId": "b1", "active": false})");
    const AdminCashier cashier = cashierFromJson(row);
    EXPECT_EQ(cashier, (AdminCashier{"c1", "Sari", CashierRole::senior, "b1", std::nullopt, false}));
    EXPECT_EQ(cashierFromJson(with(row, "personId", "p-9")).personId, QStringLiteral("p-9"));

    // A role that is text but not a known one is a FormatError, and the match is case-sensitive; a
    // role that is missing is a TypeError like any other missing key.
    EXPECT_THROW(cashierFromJson(with(row, "role", "owner")), FormatError);
    EXPECT_THROW(cashierFromJson(with(row, "role", "Senior")), FormatError);
    EXPECT_THROW(cashierFromJson(without(row, "role")), TypeError);
    EXPECT_THROW(cashierFromJson(without(row, "branchId")), TypeError);
    EXPECT_THROW(cashierFromJson(with(row, "active", "true")), TypeError);
}

TEST(AdminRecords, WritersGiveEveryKeyWithNulls)
{
    // Reading and writing back gives the same row minus the unknown key, so nothing else is lost
    // on the way.
    EXPECT_EQ(productToJson(productFromJson(fullProductRow)), without(fullProductRow, "extra"));
    // Optional fields left unset are written as null, but an empty stock is written as an empty
    // object.
    AdminProduct bare{.id = "p2", .name = "Teh", .price = 5000, .active = false};
    EXPECT_EQ(productToJson(bare), Json::parse(R"({"id": "p2", "variantId": null, "name": "Teh", "price": 5000,
        "sku": null, "barcode": null, "category": null, "unit": null, "active": false, "stock": {}})"));

    EXPECT_EQ(productDraftToJson(ProductDraft{.name = "Teh", .price = 5000}),
              Json::parse(R"({"id": null, "name": "Teh", "price": 5000, "sku": null, "barcode": null,
                  "category": null, "unit": null, "opening": null})"));
    EXPECT_EQ(productDraftToJson(ProductDraft{.id = "p2", .name = "Teh", .price = 5000, .sku = "T",
                                              .barcode = "1", .category = "Minuman", .unit = "gelas",
                                              .opening = OpeningStock{"b1", 24}}),
              Json::parse(R"({"id": "p2", "name": "Teh", "price": 5000, "sku": "T", "barcode": "1",
                  "category": "Minuman", "unit": "gelas", "opening": {"branchId": "b1", "qty": 24}})"));

    // The two drafts show the defaults between them: this one leaves out active and gets true, the
    // next leaves out the role and gets "cashier".
    EXPECT_EQ(cashierDraftToJson(CashierDraft{.personId = "p-1", .role = CashierRole::manager}),
              Json::parse(R"({"id": null, "personId": "p-1", "role": "manager", "active": true,
                  "pinHash": null})"));
    EXPECT_EQ(cashierDraftToJson(CashierDraft{.id = "c1", .active = false, .pinHash = "$argon2id$x"}),
              Json::parse(R"({"id": "c1", "personId": null, "role": "cashier", "active": false,
                  "pinHash": "$argon2id$x"})"));
    // A draft that still carries a plain PIN must not become JSON at all, so the writer throws
    // instead of leaving the PIN out.
    try {
        cashierDraftToJson(CashierDraft{.id = "c1", .pin = "1234"});
        ADD_FAILURE() << "wrote a plain PIN";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "Hash the PIN before sending it");
    }
}

TEST(AdminRecords, OnlyFourToEightAsciiDigitsAreAPin)
{
    struct Case {
        QString pin;
        bool valid;
    };
    // Lengths 4 and 8 are in, 3 and 9 are out. The trailing newline is there because a pattern
    // ending in $ can match just before it, and the foreign digits because a Unicode-aware digit
    // test would accept them.
    const Case cases[] = {
        {"1234", true},
        {"12345678", true},
        {"123", false},
        {"123456789", false},
        {"12a4", false},
        {"12 4", false},
        {" 1234", false},
        {"1234\n", false},
        {QStringLiteral("\u0661\u0662\u0663\u0664"), false}, // Arabic-Indic digits
        {QStringLiteral("\uFF11\uFF12\uFF13\uFF14"), false}, // full-width digits
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(matchesPinPattern(c.pin), c.valid) << c.pin.toStdString();

        int hashed = 0;
        // A coroutine lambda reads its captures through the lambda object, which is not copied
        // into the coroutine. hash must therefore live until runTask() has returned.
        const auto hash = [&hashed](QString pin) -> QCoro::Task<QString> {
            ++hashed;
            co_return "hash-of-" + pin;
        };
        const CashierDraft draft{.id = "c1", .personId = "p1", .role = CashierRole::admin, .pin = c.pin};
        if (c.valid) {
            const CashierDraft result = runTask(draft.hashedWith(hash));
            // The expected draft has no pin: hashing replaces the plain PIN by its hash and keeps
            // the other fields.
            EXPECT_EQ(result, (CashierDraft{.id = "c1", .personId = "p1", .role = CashierRole::admin,
                                            .pinHash = "hash-of-" + c.pin}));
        } else {
            try {
                runTask(draft.hashedWith(hash));
                ADD_FAILURE() << "hashed " << c.pin.toStdString();
            } catch (const ArgumentError &error) {
                EXPECT_EQ(error.message(), "A PIN is 4 to 8 digits");
            }
        }
        // A valid PIN is hashed exactly once, and a refused one never reaches the hash function.
        EXPECT_EQ(hashed, c.valid ? 1 : 0);
    }

    // Without a PIN the draft stays as it is, its hash untouched.
    const CashierDraft keep{.id = "c1", .pinHash = "kept"};
    // The function would return "new", so an unchanged draft shows that its result was not used.
    EXPECT_EQ(runTask(keep.hashedWith([](QString) -> QCoro::Task<QString> { co_return "new"; })), keep);
}

} // namespace
} // namespace kuvra
