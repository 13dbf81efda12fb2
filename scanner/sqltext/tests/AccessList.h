// The SQL tests' way of writing a reading's tables in one line.
#pragma once
#include <string>

#include "scanner/sqltext/SqlTables.h"

namespace scanner::testing {

// "orders:read audit.log:write": each table with its access, in source order.
inline std::string accessList(const SqlReading& reading) {
    std::string out;
    for (const SqlTable& t : reading.tables) out += (out.empty() ? "" : " ") + t.name + ":" + accessName(t.access);
    return out;
}

}  // namespace scanner::testing
