/*
 * Reads one result row by the type each value was stored with, and formats times for storage. The
 * optional readers do the type check and return none for NULL; the required ones call them and
 * turn none into a failure. Every failure goes through fail, which throws, so no reader returns a
 * substitute value.
 */
#include "stored_row.h"

#include "sync/errors.h"
#include "sync/sqlite_database.h"

namespace kuvra {

QString storedTimeText(std::int64_t msSinceEpoch)
{
    // Qt::UTC, not a UTC time zone: only the former is written with "Z".
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The statement is held by reference and read at each call, so it must outlive this object and
// still stand on the same row.
StoredRow::StoredRow(const SqliteStatement &statement, const char *table, QString rowId)
    : statement_(statement), table_(table), rowId_(std::move(rowId))
{
}

void StoredRow::fail(const char *name, const char *problem) const
{
    throw FormatError(std::string(table_) + " " + rowId_.toStdString() + ": " + name + " " + problem);
}

std::optional<QString> StoredRow::optionalText(int column, const char *name) const
{
    switch (statement_.storedAt(column)) {
    case SqliteStatement::Stored::null:
        return std::nullopt;
    case SqliteStatement::Stored::text:
        return statement_.textAt(column);
    default:
        fail(name, "is not text");
    }
}

QString StoredRow::text(int column, const char *name) const
{
    // Only NULL is missing: an empty text is returned as it is.
    std::optional<QString> value = optionalText(column, name);
    if (!value)
        fail(name, "is missing");
    return std::move(*value);
}

std::optional<std::int64_t> StoredRow::optionalInteger(int column, const char *name) const
{
    // Nothing is converted: a price stored as the text "12" or the real 12.0 fails instead of
    // reading as 12.
    switch (statement_.storedAt(column)) {
    case SqliteStatement::Stored::null:
        return std::nullopt;
    case SqliteStatement::Stored::integer:
        return statement_.intAt(column);
    default:
        fail(name, "is not an integer");
    }
}

std::int64_t StoredRow::integer(int column, const char *name) const
{
    const std::optional<std::int64_t> value = optionalInteger(column, name);
    if (!value)
        fail(name, "is missing");
    return *value;
}

std::optional<QDateTime> StoredRow::optionalTime(int column, const char *name) const
{
    const std::optional<QString> text = optionalText(column, name);
    if (!text)
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        fail(name, "is not a time");
    // This changes the zone the time is expressed in, not the moment it stands for.
    return parsed.toLocalTime();
}

QDateTime StoredRow::time(int column, const char *name) const
{
    std::optional<QDateTime> value = optionalTime(column, name);
    if (!value)
        fail(name, "is missing");
    return std::move(*value);
}

} // namespace kuvra
