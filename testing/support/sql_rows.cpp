/*
 * Runs one SQL statement and turns each row into a line of text: the values a, null and b read
 * "a|NULL|b". A statement that gives no rows yields an empty list.
 */
#include "support/sql_rows.h"

#include "sync/sqlite_database.h"

namespace kuvra::testing {

std::vector<std::string> query(const SqliteDatabase &database, const std::string &sql)
{
    SqliteStatement statement(database.handle(), sql);
    std::vector<std::string> rows;
    const int columns = statement.columnCount();
    while (statement.step()) {
        std::string row;
        for (int i = 0; i < columns; ++i) {
            if (i > 0)
                row += "|";
            row += statement.isNull(i) ? std::string("NULL") : std::string(statement.utf8At(i));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace kuvra::testing
