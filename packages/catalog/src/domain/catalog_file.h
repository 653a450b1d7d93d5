#pragma once

#include "pos/domain/pos_product.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <string_view>

namespace kuvra {

// A catalog file, JSON version 1: the products to fill an empty catalog with, each with its
// opening stock, and the cashiers the file lists, which are only counted (a cashier is set up on
// a person's page, with a PIN).
//
// The read is all or nothing. Every refusal is a FormatError whose message the catalog page shows
// as it stands, checked in this order:
//   "Not UTF-8 text" (bytes only), "JSON nested deeper than 64 levels", "Not JSON",
//   "Not a version 1 catalog file", "\"products\" is not a list"; then per product n (from 1),
//   in file order: "Product n is not an object", "Product n: \"key\" is missing" (a required
//   key absent, null or of another kind: a price written 12500.0 is missing), "Product n:
//   \"key\" has the wrong type" (an optional key), "Product n: \"price\" is out of range"
//   (likewise "stock": beyond ±(2^53 - 1), which signed commands cannot carry); then
//   "\"<id>\" appears twice" for the first repeated id, and last "\"cashiers\" is not a list".
class CatalogFile {
public:
    // The file's bytes, which must be UTF-8.
    static CatalogFile parse(QByteArrayView bytes);
    static CatalogFile parse(std::string_view utf8);
    static CatalogFile parse(const QString &text);

    const QList<PosProduct> &products() const { return products_; }
    qsizetype cashierCount() const { return cashierCount_; }

private:
    CatalogFile(QList<PosProduct> products, qsizetype cashierCount)
        : products_(std::move(products)), cashierCount_(cashierCount)
    {}
    static CatalogFile parseText(std::string_view utf8);

    QList<PosProduct> products_;
    qsizetype cashierCount_ = 0;
};

// The product in the file's own form, for "pos.importCatalog": "id", "name", "price" and "stock"
// always; each optional text only when present; "active": false only for an inactive product.
nlohmann::json catalogProductToJson(const PosProduct &product);

} // namespace kuvra
