#pragma once

#include "classes/database.h"

#include <string>
#include <vector>

// The tables of the class store and the steps from each version to the next.
namespace classes::schema {

// The version this program writes and reads.
inline constexpr int kCurrentVersion = 3;

// The statements that take a database of version `from` to `from + 1`, as
// the dialect writes them (0: an empty database).
std::vector<std::string> step(Database::Dialect dialect, int from);

// Brings the database to kCurrentVersion, all steps in one transaction (one
// process at a time); returns the version it found. Throws DatabaseError for
// a database of a newer version than this program knows.
int migrate(Database& db);

} // namespace classes::schema
