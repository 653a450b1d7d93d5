/*
 * Searches and describes a product without changing it, lower-casing both the query and the text
 * so that case is ignored.
 */
#include "pos/domain/pos_product.h"

namespace kuvra {
namespace {

bool holds(const std::optional<QString> &text, const QString &lowerQuery)
{
    // A product without this text never matches through it.
    return text && text->toLower().contains(lowerQuery);
}

} // namespace

bool PosProduct::matches(const QString &query) const
{
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty())
        return true;
    return name.toLower().contains(wanted) || holds(sku, wanted) || holds(barcode, wanted);
}

bool PosProduct::hasImage() const { return imageUrl && !imageUrl->trimmed().isEmpty(); }

} // namespace kuvra
