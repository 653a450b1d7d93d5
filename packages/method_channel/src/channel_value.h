#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace kuvra {

// One value of a method-channel message. Every kind stays what it was made as: an integer is
// never a double, text is never bytes, and nothing is converted on reading. The accessors give
// nullptr when the kind differs, so a caller cannot mistake one kind for another.
class ChannelValue {
public:
    enum class Kind { Null, Bool, Int, Double, Text, Bytes, List, Map };
    using List = std::vector<ChannelValue>;
    using Map = std::map<QString, ChannelValue>;

    ChannelValue() = default;
    ChannelValue(std::nullptr_t) {}
    ChannelValue(bool value) : value_(value) {}
    template<typename Integer>
        requires std::signed_integral<Integer> || (std::unsigned_integral<Integer> && sizeof(Integer) < 8)
    ChannelValue(Integer value) : value_(static_cast<qint64>(value))
    {
    }
    ChannelValue(double value) : value_(value) {}
    ChannelValue(QString value) : value_(std::move(value)) {}
    ChannelValue(const char *utf8) : value_(QString::fromUtf8(utf8)) {}
    ChannelValue(QByteArray value) : value_(std::move(value)) {}
    ChannelValue(List value);
    ChannelValue(Map value);
    // A pointer would otherwise become a bool without a word.
    ChannelValue(const void *) = delete;

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    const bool *asBool() const { return std::get_if<bool>(&value_); }
    const qint64 *asInt() const { return std::get_if<qint64>(&value_); }
    const double *asDouble() const { return std::get_if<double>(&value_); }
    const QString *asText() const { return std::get_if<QString>(&value_); }
    const QByteArray *asBytes() const { return std::get_if<QByteArray>(&value_); }
    const List *asList() const;
    const Map *asMap() const;

    // The entry under key when this is a map holding it; nullptr otherwise.
    const ChannelValue *find(const QString &key) const;

    // A readable form for logs and test failures; bytes are written as hex.
    QString describe() const;

    friend bool operator==(const ChannelValue &a, const ChannelValue &b);

private:
    std::variant<std::monostate, bool, qint64, double, QString, QByteArray, std::shared_ptr<const List>,
                 std::shared_ptr<const Map>>
        value_;
};

const char *kindName(ChannelValue::Kind kind);

} // namespace kuvra
