/*
 * Reads a catalog file into products and a cashier count, and writes a product back in the file's
 * form. The byte overloads of parse check the encoding first, the QString one encodes the text
 * itself, and all end in parseText. That goes from the whole to the parts: depth, syntax, version,
 * each product, repeated ids, then the cashier list. The order decides which message a file with
 * several faults gets, so moving a step changes what the user reads. A refusal throws, so no
 * partly read CatalogFile comes out.
 */
#include "catalog_file.h"

#include "sync/errors.h"
#include "sync/json_read.h"

#include <QSet>

#include <array>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// The largest magnitude canonical JSON carries, and with it every signed command.
constexpr std::int64_t largestExact = (std::int64_t(1) << 53) - 1;

// The key goes in as it stands, without escaping, since the result is for messages and not for
// JSON.
std::string inQuotes(std::string_view key)
{
    std::string text;
    text.reserve(key.size() + 2);
    text.append(1, '"').append(key).append(1, '"');
    return text;
}

// Being noreturn, it lets the readers below use a value right after a failed check has been sent
// here.
[[noreturn]] void refuse(std::string message) { throw FormatError(std::move(message)); }

// Reads the fields of one product entry. A required field treats absent, null and wrong kind alike
// as missing; an optional one takes absent and null as its fallback and refuses only another kind.
// It refers to the entry without owning it, so the parsed file must outlive it.
class ProductReader {
public:
    ProductReader(const Json &entry, std::size_t number) : entry_(entry), prefix_("Product " + std::to_string(number))
    {
        // Without this check a list or a number would find no keys, and the message would blame a
        // missing "id" instead.
        if (!entry.is_object())
            refuse(prefix_ + " is not an object");
    }

    QString requiredText(std::string_view key) const
    {
        const Json *value = find(key);
        if (!value || !value->is_string())
            missing(key);
        // get_ref throws the JSON library's own error on another kind, so the string check has to
        // come first.
        return QString::fromStdString(value->get_ref<const std::string &>());
    }

    std::int64_t requiredInteger(std::string_view key) const
    {
        const Json *value = find(key);
        if (!value || !isWhole(*value))
            missing(key);
        return inRange(key, *value);
    }

    std::optional<QString> optionalText(std::string_view key) const
    {
        const Json *value = find(key);
        if (!value || value->is_null())
            return std::nullopt;
        if (!value->is_string())
            wrongType(key);
        return QString::fromStdString(value->get_ref<const std::string &>());
    }

    std::int64_t optionalInteger(std::string_view key, std::int64_t fallback) const
    {
        const Json *value = find(key);
        if (!value || value->is_null())
            return fallback;
        if (!isWhole(*value))
            wrongType(key);
        return inRange(key, *value);
    }

    bool optionalBool(std::string_view key, bool fallback) const
    {
        const Json *value = find(key);
        if (!value || value->is_null())
            return fallback;
        if (!value->is_boolean())
            wrongType(key);
        return value->get<bool>();
    }

private:
    // The parser keeps 12500 as an integer but 12500.0 and 1e3 as floating point, so a whole
    // amount written with a point or an exponent fails here.
    static bool isWhole(const Json &value) { return value.is_number_integer() || value.is_number_unsigned(); }

    const Json *find(std::string_view key) const
    {
        const auto it = entry_.find(key);
        return it == entry_.end() ? nullptr : &*it;
    }

    std::int64_t inRange(std::string_view key, const Json &value) const
    {
        // 9007199254740991 passes and 9007199254740992 is refused, as is a number for which asInt
        // gives no value.
        const auto number = json::asInt(value);
        if (!number || *number > largestExact || *number < -largestExact)
            refuse(prefix_ + ": " + inQuotes(key) + " is out of range");
        return *number;
    }

    [[noreturn]] void missing(std::string_view key) const { refuse(prefix_ + ": " + inQuotes(key) + " is missing"); }
    [[noreturn]] void wrongType(std::string_view key) const
    {
        refuse(prefix_ + ": " + inQuotes(key) + " has the wrong type");
    }

    const Json &entry_;
    std::string prefix_;
};

PosProduct readProduct(const Json &entry, std::size_t number)
{
    // The order of the reads is the order of the complaints: an entry without "id" and "price" is
    // refused for "id".
    const ProductReader read(entry, number);
    PosProduct product;
    product.id = read.requiredText("id");
    product.name = read.requiredText("name");
    product.price = read.requiredInteger("price");
    product.stock = read.optionalInteger("stock", 0);
    product.sku = read.optionalText("sku");
    product.barcode = read.optionalText("barcode");
    product.category = read.optionalText("category");
    product.unit = read.optionalText("unit");
    product.variantId = read.optionalText("variantId");
    product.imageUrl = read.optionalText("imageUrl");
    product.active = read.optionalBool("active", true);
    return product;
}

// Absent and null read as nothing; anything else but a list is refused.
const Json *optionalList(const Json &file, std::string_view key)
{
    const auto it = file.find(key);
    if (it == file.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        refuse(inQuotes(key) + " is not a list");
    return &*it;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut off.
bool isUtf8(QByteArrayView bytes)
{
    // Read as unsigned because plain char may be signed, and bytes from 0x80 up would then compare
    // as negative.
    const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = at + bytes.size();
    while (at < end) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        // The lead byte gives the length and may narrow the second byte: after E0 and F0 a low one
        // would be overlong, after ED a high one a surrogate, and after F4 a high one beyond
        // U+10FFFF. Stray continuation bytes 80 to BF and the always overlong C0 and C1 match no
        // branch. For E2 82 AC the length is 3, 82 lies in 80 to BF and AC is a continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else
            return false;
        // The length is compared first, so at[1] and the bytes of the loop below are never read
        // past the end.
        if (end - at < length || at[1] < low || at[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return false;
        }
        at += length;
    }
    return true;
}

// Both 1 and 1.0 count as version 1, although a price written with a point is refused.
bool isVersionOne(const Json &version)
{
    if (version.is_number_float())
        return version.get<double>() == 1.0;
    return json::asInt(version) == 1;
}

} // namespace

CatalogFile CatalogFile::parse(QByteArrayView bytes)
{
    if (!isUtf8(bytes))
        refuse("Not UTF-8 text");
    return parseText(std::string_view(bytes.data(), std::size_t(bytes.size())));
}

CatalogFile CatalogFile::parse(std::string_view utf8) { return parse(QByteArrayView(utf8.data(), qsizetype(utf8.size()))); }

CatalogFile CatalogFile::parse(const QString &text)
{
    // toUtf8 gives well-formed UTF-8, so the byte check is skipped. The array must stay alive
    // until parseText returns, because the view only points into it.
    const QByteArray utf8 = text.toUtf8();
    return parseText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

CatalogFile CatalogFile::parseText(std::string_view utf8)
{
    // A file nested too deep is refused with its own message before the parse.
    json::requireShallow(utf8);
    // With exceptions off, bad syntax gives a discarded value, and the refusal carries this file's
    // message instead of the library's.
    Json file = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (file.is_discarded())
        refuse("Not JSON");
    if (!file.is_object())
        refuse("Not a version 1 catalog file");
    const auto version = file.find("v");
    if (version == file.end() || !isVersionOne(*version))
        refuse("Not a version 1 catalog file");

    QList<PosProduct> products;
    if (const Json *entries = optionalList(file, "products")) {
        products.reserve(qsizetype(entries->size()));
        std::size_t number = 0;
        for (const Json &entry : *entries)
            products.append(readProduct(entry, ++number));
    }

    // A second pass, so a malformed entry anywhere is reported before a repeated id, even when the
    // repeat comes earlier in the file.
    QSet<QString> ids;
    ids.reserve(products.size());
    for (const PosProduct &product : std::as_const(products)) {
        if (ids.contains(product.id))
            refuse(inQuotes(product.id.toStdString()) + " appears twice");
        ids.insert(product.id);
    }

    // Only the length is taken; the entries themselves are not looked at.
    const Json *cashiers = optionalList(file, "cashiers");
    return CatalogFile(std::move(products), cashiers ? qsizetype(cashiers->size()) : 0);
}

Json catalogProductToJson(const PosProduct &product)
{
    Json object{
        {"id", product.id.toStdString()},
        {"name", product.name.toStdString()},
        {"price", product.price},
        {"stock", product.stock},
    };
    // Points at the product's own fields to avoid copying them. A text that is present but empty
    // is still written.
    const std::array<std::pair<const char *, const std::optional<QString> *>, 6> optionalTexts{{
        {"sku", &product.sku},
        {"barcode", &product.barcode},
        {"category", &product.category},
        {"unit", &product.unit},
        {"variantId", &product.variantId},
        {"imageUrl", &product.imageUrl},
    }};
    for (const auto &[key, value] : optionalTexts) {
        if (*value)
            object[key] = (*value)->toStdString();
    }
    // Leaving the key out loses nothing, since readProduct takes an absent "active" as true.
    if (!product.active)
        object["active"] = false;
    return object;
}

} // namespace kuvra
