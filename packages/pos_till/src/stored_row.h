#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kuvra {

class SqliteStatement;

// The present moment as the till stores times: ISO-8601 in UTC with milliseconds and "Z".
QString storedTimeText(std::int64_t msSinceEpoch);

// One result row of a till table, read by each value's stored type: text must be text and
// integers integers, so that nothing reads as 0 or is cut short. A value that is missing where
// it is required, or of another type, fails with FormatError naming the table, the row and the
// column ("catalog_items i-kopi: price is not an integer").
class StoredRow {
public:
    StoredRow(const SqliteStatement &statement, const char *table, QString rowId);

    const QString &rowId() const { return rowId_; }

    QString text(int column, const char *name) const;
    std::optional<QString> optionalText(int column, const char *name) const;
    std::int64_t integer(int column, const char *name) const;
    std::optional<std::int64_t> optionalInteger(int column, const char *name) const;
    // A stored time in local time; a text without a zone is taken as local time already.
    QDateTime time(int column, const char *name) const;
    std::optional<QDateTime> optionalTime(int column, const char *name) const;

    [[noreturn]] void fail(const char *name, const char *problem) const;

private:
    const SqliteStatement &statement_;
    const char *table_;
    QString rowId_;
};

} // namespace kuvra
