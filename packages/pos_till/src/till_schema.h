#pragma once

#include <string>

namespace kuvra {

// The till's own tables (catalogue, sales, PIN lockouts, the attendance kiosk's roster and
// punches, terms acceptances) and their indexes, as one script of CREATE ... IF NOT EXISTS
// statements. Run on every opening, before the replication store is built over the database:
// running it again changes nothing and touches no row.
const std::string &tillSchema();

} // namespace kuvra
