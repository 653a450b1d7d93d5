// A picked catalog file: any bytes are read or refused with a FormatError alone, and the
// products of a file that reads, written back as the import sends them, read back the same.
#include "catalog/domain/catalog_file.h"

#include "sync/errors.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

using namespace kuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const CatalogFile file = CatalogFile::parse(QByteArrayView(data, qsizetype(size)));
        nlohmann::json products = nlohmann::json::array();
        for (const PosProduct &product : file.products())
            products.push_back(catalogProductToJson(product));
        const std::string written = nlohmann::json{{"v", 1}, {"products", products}}.dump();
        if (CatalogFile::parse(std::string_view(written)).products() != file.products())
            std::abort();
    } catch (const FormatError &) {
    }
    return 0;
}
