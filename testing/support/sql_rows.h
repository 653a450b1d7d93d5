#pragma once

#include <string>
#include <vector>

namespace kuvra {
class SqliteDatabase;
}

namespace kuvra::testing {

// The rows a statement gives, each as its columns' text joined by "|", NULL as "NULL": a compact
// form for tests to compare a table's content with.
std::vector<std::string> query(const SqliteDatabase &database, const std::string &sql);

} // namespace kuvra::testing
