/*
 * Implements the parts of ChannelValue that deal with nested lists and maps: building, reading,
 * comparing and describing them. Containers sit behind shared pointers to const, so copying a
 * value shares its list or map instead of cloning it. Comparison and description look at kind()
 * first and recurse into the items. Both rely on the Kind enumerators standing in the same order
 * as the variant's alternatives.
 */
#include "channel_value.h"

#include <QStringList>

namespace kuvra {

ChannelValue::ChannelValue(List value) : value_(std::make_shared<const List>(std::move(value))) {}

ChannelValue::ChannelValue(Map value) : value_(std::make_shared<const Map>(std::move(value))) {}

const ChannelValue::List *ChannelValue::asList() const
{
    auto list = std::get_if<std::shared_ptr<const List>>(&value_);
    // get_if yields a pointer to the shared_ptr, so one more step is needed to reach the list
    // itself.
    return list ? list->get() : nullptr;
}

const ChannelValue::Map *ChannelValue::asMap() const
{
    auto map = std::get_if<std::shared_ptr<const Map>>(&value_);
    return map ? map->get() : nullptr;
}

const ChannelValue *ChannelValue::find(const QString &key) const
{
    const Map *map = asMap();
    // A value that is not a map gives the same nullptr as a missing key; a caller that must tell
    // them apart checks kind() first.
    if (!map)
        return nullptr;
    auto entry = map->find(key);
    return entry == map->end() ? nullptr : &entry->second;
}

bool operator==(const ChannelValue &a, const ChannelValue &b)
{
    // Kinds are compared first, so int 1 and double 1.0 differ, and the dereferences below never
    // meet a nullptr from a wrong kind.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case ChannelValue::Kind::Null:
        return true;
    case ChannelValue::Kind::Bool:
        return *a.asBool() == *b.asBool();
    case ChannelValue::Kind::Int:
        return *a.asInt() == *b.asInt();
    case ChannelValue::Kind::Double:
        // Plain floating-point equality: 0.0 equals -0.0, and a NaN is unequal even to itself.
        return *a.asDouble() == *b.asDouble();
    case ChannelValue::Kind::Text:
        return *a.asText() == *b.asText();
    case ChannelValue::Kind::Bytes:
        return *a.asBytes() == *b.asBytes();
    case ChannelValue::Kind::List:
        return *a.asList() == *b.asList();
    case ChannelValue::Kind::Map:
        return *a.asMap() == *b.asMap();
    }
    return false;
}

QString ChannelValue::describe() const
{
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Bool:
        return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int:
        return QString::number(*asInt());
    case Kind::Double:
        // 17 significant digits tell any two doubles apart, and the suffix marks the kind: 1.0
        // reads "1d" where the integer reads "1".
        return QString::number(*asDouble(), 'g', 17) + QStringLiteral("d");
    case Kind::Text:
        return u'"' + *asText() + u'"';
    case Kind::Bytes:
        return QStringLiteral("bytes(") + QString::fromLatin1(asBytes()->toHex()) + u')';
    case Kind::List: {
        QStringList items;
        for (const auto &item : *asList())
            items << item.describe();
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    case Kind::Map: {
        QStringList entries;
        // Entries come out in key order, because Map is a sorted std::map.
        for (const auto &[key, item] : *asMap())
            entries << u'"' + key + QStringLiteral("\": ") + item.describe();
        return u'{' + entries.join(QStringLiteral(", ")) + u'}';
    }
    }
    return {};
}

const char *kindName(ChannelValue::Kind kind)
{
    switch (kind) {
    case ChannelValue::Kind::Null:
        return "null";
    case ChannelValue::Kind::Bool:
        return "bool";
    case ChannelValue::Kind::Int:
        return "int";
    case ChannelValue::Kind::Double:
        return "double";
    case ChannelValue::Kind::Text:
        return "text";
    case ChannelValue::Kind::Bytes:
        return "bytes";
    case ChannelValue::Kind::List:
        return "list";
    case ChannelValue::Kind::Map:
        return "map";
    }
    return "?";
}

} // namespace kuvra
