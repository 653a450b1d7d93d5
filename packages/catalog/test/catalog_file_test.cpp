/*
 * Checks how a picked catalog file is read, refused and written back for the import. Most cases
 * live as files in a golden directory: the names found there become test parameters, and each test
 * compares the whole result with the file beside its input. The tests after them cover what such
 * files show less well: a round trip through the writer, text against bytes, broken UTF-8 and
 * extreme nesting.
 */
#include "catalog/domain/catalog_file.h"

#include "sync/errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// CATALOG_GOLDEN_DIR must be defined as a string literal, since it is joined with the literal
// after it at compile time.
QString goldenDir() { return QStringLiteral(CATALOG_GOLDEN_DIR "/catalog_file/"); }

// A file that cannot be opened gives empty bytes, the same as an empty file, so callers check for
// existence where that matters.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Keeps an absent value (null) apart from an empty string, which a plain conversion would blur.
Json orNull(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(nullptr); }

// Every field of the product, so a default that went wrong shows.
Json fullJson(const PosProduct &product)
{
    return Json{{"id", product.id.toStdString()},
                {"name", product.name.toStdString()},
                {"price", product.price},
                {"stock", product.stock},
                {"sku", orNull(product.sku)},
                {"barcode", orNull(product.barcode)},
                {"category", orNull(product.category)},
                {"unit", orNull(product.unit)},
                {"active", product.active},
                {"imageUrl", orNull(product.imageUrl)},
                {"variantId", orNull(product.variantId)}};
}

Json fileJson(const CatalogFile &file)
{
    Json products = Json::array();
    for (const PosProduct &product : file.products())
        products.push_back(fullJson(product));
    return Json{{"cashierCount", file.cashierCount()}, {"products", products}};
}

// Only the inputs are listed, sorted by name, and the ending is cut off: "every_field.in.json"
// becomes the case "every_field". The list is built when the tests are registered, before any of
// them runs.
std::vector<std::string> goldenCases()
{
    std::vector<std::string> names;
    const QStringList inputs = QDir(goldenDir()).entryList({QStringLiteral("*.in.json")}, QDir::Files, QDir::Name);
    for (const QString &input : inputs)
        names.push_back(input.chopped(int(qstrlen(".in.json"))).toStdString());
    return names;
}

class CatalogFileGolden : public ::testing::TestWithParam<std::string> {};

// Each case is <name>.in.json, the file as picked, with either <name>.out.json (what it reads
// as) or <name>.error.txt (the exact message of the refusal), and for some <name>.written.json
// (its products as sent with the import).
TEST_P(CatalogFileGolden, ReadsAsExpected)
{
    const QString base = goldenDir() + QString::fromStdString(GetParam());
    const QByteArray input = readFile(base + ".in.json");
    const bool refused = QFile::exists(base + ".error.txt");
    // The two flags differ only if exactly one of the files exists, so a case with neither
    // expectation fails here, and so does a case with both.
    ASSERT_NE(refused, QFile::exists(base + ".out.json")) << "one expectation per case";

    if (refused) {
        // Trimmed because a text file usually ends in a newline that is not part of the message.
        const std::string expected = readFile(base + ".error.txt").trimmed().toStdString();
        try {
            const CatalogFile file = CatalogFile::parse(QByteArrayView(input));
            ADD_FAILURE() << "read as " << fileJson(file).dump() << ", expected \"" << expected << "\"";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), expected);
        }
        return;
    }

    const CatalogFile file = CatalogFile::parse(QByteArrayView(input));
    const Json expected = Json::parse(readFile(base + ".out.json").toStdString());
    EXPECT_EQ(fileJson(file), expected) << "got\n" << fileJson(file).dump(2) << "\nexpected\n" << expected.dump(2);

    // Optional: this file compares the products in the form they are sent in, which can differ
    // from the fields compared above.
    if (QFile::exists(base + ".written.json")) {
        Json written = Json::array();
        for (const PosProduct &product : file.products())
            written.push_back(catalogProductToJson(product));
        EXPECT_EQ(written, Json::parse(readFile(base + ".written.json").toStdString())) << written.dump(2);
    }
}

// The case name becomes part of the test name, so GoogleTest requires the input files to be named
// with letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Files, CatalogFileGolden, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<std::string> &param) { return param.param; });

// A wrong or empty directory would give an empty list and leave the golden cases unrun without a
// failure; the minimum count catches that.
TEST(CatalogFile, GoldenCasesAreThere) { EXPECT_GE(goldenCases().size(), 30u); }

// What the import sends reads back as the same products: unknown keys and "active": true are
// gone, "stock" is always there.
TEST(CatalogFile, WrittenProductsReadBackTheSame)
{
    const CatalogFile file = CatalogFile::parse(QByteArrayView(readFile(goldenDir() + "every_field.in.json")));
    Json written = Json::array();
    for (const PosProduct &product : file.products())
        written.push_back(catalogProductToJson(product));
    // The writer gives bare products, so they are wrapped in the version and list that parse()
    // expects of a file.
    const std::string again = Json{{"v", 1}, {"products", written}}.dump();
    EXPECT_EQ(CatalogFile::parse(std::string_view(again)).products(), file.products());
    for (const Json &product : written) {
        EXPECT_TRUE(product.contains("stock"));
        EXPECT_FALSE(product.contains("colour"));
        // With false as the fallback, an absent key and an explicit false both pass; only a
        // written true fails.
        EXPECT_NE(product.value("active", false), true);
    }
}

TEST(CatalogFile, TextAndBytesReadAlike)
{
    const QString text = QStringLiteral(R"({"v": 1, "products": [{"id": "é", "name": "Kué lapis", "price": 3000}]})");
    const CatalogFile fromText = CatalogFile::parse(text);
    // Must end the test if the list is empty, as front() needs an element.
    ASSERT_EQ(fromText.products().size(), 1);
    EXPECT_EQ(fromText.products().front().name, QStringLiteral("Kué lapis"));
    EXPECT_EQ(CatalogFile::parse(QByteArrayView(text.toUtf8())).products(), fromText.products());
}

TEST(CatalogFile, BytesMustBeWellFormedUtf8)
{
    struct Case {
        const char *bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"\xF0\x9F\x8D\xB5", true},  // a four-byte character
        {"\xE2\x82\xAC", true},      // three bytes
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},          // cut off
        {"\x80", false},              // a lone continuation byte
    };
    for (const Case &c : cases) {
        // The bytes are placed inside the name of an otherwise valid file, so a refusal can only
        // come from the encoding.
        const std::string file = std::string(R"({"v": 1, "products": [{"id": "a", "name": ")") + c.bytes
                                 + R"(", "price": 1}]})";
        // Each outcome checks the flag on its own side: reading without an error demands valid
        // bytes, an error demands invalid ones. Neither kind of case can pass by taking the wrong
        // path.
        try {
            EXPECT_EQ(CatalogFile::parse(QByteArrayView(file.data(), qsizetype(file.size()))).products().size(), 1)
                << c.bytes;
            EXPECT_TRUE(c.utf8) << "read: " << c.bytes;
        } catch (const FormatError &error) {
            EXPECT_FALSE(c.utf8) << error.what();
            EXPECT_EQ(error.message(), "Not UTF-8 text");
        }
    }
}

TEST(CatalogFile, DeepNestingIsRefusedWithoutReadingIt)
{
    // The brackets are balanced and sit under a key that products do not use, so depth is the only
    // reason to refuse the file. At 100,000 levels a parser that recurses for each one could
    // exhaust the stack, so the limit has to act before the nesting is followed down.
    const std::string deep = R"({"v": 1, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    try {
        CatalogFile::parse(std::string_view(deep));
        ADD_FAILURE() << "read";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), "JSON nested deeper than 64 levels");
    }
}

} // namespace
} // namespace kuvra
