#pragma once

// Reading and writing the keys of the approval records, one rule per kind of key. Used only by
// the records' own fromJson and toJson.
#include "approval_enums.h"
#include "timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace kuvra::model {

using Json = nlohmann::json;

// The keys of one received object. Every reader fails with TypeError naming the key when the value
// is missing where required, null where required, or of another JSON kind; a timestamp text that
// does not parse fails with FormatError, an enumeration text with UnknownValue.
class Fields {
public:
    explicit Fields(const Json &object);

    QString text(std::string_view key) const;
    std::optional<QString> optionalText(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    std::int64_t integer(std::string_view key, std::int64_t fallback) const;
    bool flag(std::string_view key, bool fallback) const;
    Timestamp time(std::string_view key) const;
    std::optional<Timestamp> optionalTime(std::string_view key) const;
    std::optional<Json> object(std::string_view key) const;
    Json requiredObject(std::string_view key) const;

    // Without a default an absent or null value goes to parse as well, so it fails as unknown.
    template<ApprovalEnumeration T>
    T enumeration(std::string_view key) const
    {
        const Json *value = find(key);
        return parse<T>(value ? *value : Json());
    }
    template<ApprovalEnumeration T>
    T enumeration(std::string_view key, T fallback) const
    {
        const Json *value = find(key);
        return value && !value->is_null() ? parse<T>(*value) : fallback;
    }

    // Absent or null: no elements. Otherwise a list whose every element is an object, read in order.
    template<typename Record>
    std::vector<Record> list(std::string_view key) const
    {
        std::vector<Record> records;
        if (const Json *items = listOf(key)) {
            for (std::size_t i = 0; i < items->size(); ++i)
                records.push_back(Record::fromJson(element(*items, i, key)));
        }
        return records;
    }

private:
    const Json *find(std::string_view key) const;
    std::optional<Timestamp> timeValue(std::string_view key) const;
    const Json *listOf(std::string_view key) const;
    static const Json &element(const Json &list, std::size_t index, std::string_view key);

    const Json &object_;
};

Json value(const QString &text);
Json value(const std::optional<QString> &text);
Json value(const std::optional<std::int64_t> &number);
Json value(Timestamp time);
Json value(const std::optional<Timestamp> &time);
Json value(const std::optional<Json> &object);
template<ApprovalEnumeration T>
Json value(T enumeration)
{
    return std::string(wire(enumeration));
}
template<typename Record>
Json value(const std::vector<Record> &records)
{
    Json list = Json::array();
    for (const Record &record : records)
        list.push_back(record.toJson());
    return list;
}

// The same object less every key whose value is null.
Json compact(Json object);

} // namespace kuvra::model
