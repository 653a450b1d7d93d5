/*
 * Converts product and cashier rows between JSON and records, and writes the drafts that create or
 * change them. Reading is strict: a field of the wrong kind throws, so no half-filled record comes
 * out. Writing passes optional texts through orNull, so an absent value travels as an explicit
 * null. A cashier draft has a fixed order of calls: one that carries a PIN must go through
 * hashedWith before cashierDraftToJson takes it.
 */
#include "admin_records.h"

#include "sync/errors.h"
#include "sync/json_read.h"

namespace kuvra {
namespace {

using Json = nlohmann::json;

QString text(const std::string &value) { return QString::fromStdString(value); }

std::optional<QString> optionalText(const Json &row, std::string_view key)
{
    const auto value = json::optionalString(row, key);
    return value ? std::optional<QString>(text(*value)) : std::nullopt;
}

Json orNull(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(nullptr); }

} // namespace

std::int64_t AdminProduct::stockIn(const QString &branchId) const { return stock.value(branchId, 0); }

// anchoredPattern ties the match to the very start and end of the text, where a plain $ would also
// match before a final line break: "1234" passes, "123" and "1234\n" do not.
const QRegularExpression pinPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4,8}")));

bool matchesPinPattern(const QString &pin) { return pinPattern.match(pin).hasMatch(); }

// The function object is taken by value so that it lives in the coroutine frame for as long as its
// task runs.
QCoro::Task<CashierDraft> CashierDraft::hashedWith(Hash hash) const
{
    if (!pin)
        co_return *this;
    if (!matchesPinPattern(*pin))
        throw ArgumentError("A PIN is 4 to 8 digits", "pin");
    // Copied before the wait, so nothing after the suspension reads the original draft.
    CashierDraft hashed = *this;
    auto hashing = hash(*pin);
    hashed.pinHash = co_await hashing;
    // Clearing the plain PIN is also what lets cashierDraftToJson accept the copy.
    hashed.pin.reset();
    co_return hashed;
}

QString nameOf(StockReason reason)
{
    return reason == StockReason::receiving ? QStringLiteral("receiving") : QStringLiteral("adjustment");
}

AdminProduct productFromJson(const Json &row)
{
    json::requireObject(row, "product");
    AdminProduct product;
    product.id = text(json::requireString(row, "id"));
    product.variantId = optionalText(row, "variantId");
    product.name = text(json::requireString(row, "name"));
    product.price = json::requireInt(row, "price");
    product.sku = optionalText(row, "sku");
    product.barcode = optionalText(row, "barcode");
    product.category = optionalText(row, "category");
    product.unit = optionalText(row, "unit");
    product.active = json::requireBool(row, "active");
    // One bad quantity refuses the whole product, and the message names the branch it belongs to.
    for (const auto &[branchId, quantity] : json::requireObjectField(row, "stock").items()) {
        const auto qty = json::asInt(quantity);
        if (!qty)
            throw TypeError("Stock of \"" + branchId + "\" is not an integer (" + json::kindName(quantity) + ")");
        product.stock.insert(text(branchId), *qty);
    }
    return product;
}

AdminCashier cashierFromJson(const Json &row)
{
    json::requireObject(row, "cashier");
    AdminCashier cashier;
    cashier.id = text(json::requireString(row, "id"));
    cashier.personId = optionalText(row, "personId");
    cashier.name = text(json::requireString(row, "name"));
    const std::string roleName = json::requireString(row, "role");
    const auto role = cashierRoleFromName(text(roleName));
    // An unknown role refuses the row; otherwise the record would keep its default role, cashier.
    if (!role)
        throw FormatError("Unknown cashier role \"" + roleName + "\"");
    cashier.role = *role;
    cashier.branchId = text(json::requireString(row, "branchId"));
    cashier.active = json::requireBool(row, "active");
    return cashier;
}

Json productToJson(const AdminProduct &product)
{
    // Starts as an empty object because a default Json is null, which productFromJson would refuse
    // as "stock" for a product without any.
    Json stock = Json::object();
    for (auto it = product.stock.cbegin(); it != product.stock.cend(); ++it)
        stock[it.key().toStdString()] = it.value();
    return Json{
        {"id", product.id.toStdString()},
        {"variantId", orNull(product.variantId)},
        {"name", product.name.toStdString()},
        {"price", product.price},
        {"sku", orNull(product.sku)},
        {"barcode", orNull(product.barcode)},
        {"category", orNull(product.category)},
        {"unit", orNull(product.unit)},
        {"active", product.active},
        {"stock", std::move(stock)},
    };
}

Json productDraftToJson(const ProductDraft &draft)
{
    // Stays null unless the draft has an opening stock, so the key is written either way.
    Json opening = nullptr;
    if (draft.opening)
        opening = Json{{"branchId", draft.opening->branchId.toStdString()}, {"qty", draft.opening->qty}};
    return Json{
        {"id", orNull(draft.id)},
        {"name", draft.name.toStdString()},
        {"price", draft.price},
        {"sku", orNull(draft.sku)},
        {"barcode", orNull(draft.barcode)},
        {"category", orNull(draft.category)},
        {"unit", orNull(draft.unit)},
        {"opening", std::move(opening)},
    };
}

Json cashierDraftToJson(const CashierDraft &draft)
{
    // With neither PIN nor hash the draft passes and "pinHash" goes out as null, which keeps the
    // current PIN.
    if (draft.pin)
        throw StateError("Hash the PIN before sending it");
    return Json{
        {"id", orNull(draft.id)},
        {"personId", orNull(draft.personId)},
        {"role", nameOf(draft.role).toStdString()},
        {"active", draft.active},
        {"pinHash", orNull(draft.pinHash)},
    };
}

} // namespace kuvra
