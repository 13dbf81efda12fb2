#include "tools/host/frontend/LibraryTypes.h"

namespace host::frontend {
namespace {

struct Row {
    std::string_view language;
    TypeName owner;
    std::string_view method;
    TypeName returns;
};

// One section per language; rows within a section in any order.
constexpr Row kRows[] = {
    // Java
    {"java", {"javax.sql", "DataSource"}, "getConnection", {"java.sql", "Connection"}},
    {"java", {"java.sql", "DriverManager"}, "getConnection", {"java.sql", "Connection"}},
    {"java", {"java.sql", "Connection"}, "createStatement", {"java.sql", "Statement"}},
    {"java", {"java.sql", "Connection"}, "prepareStatement", {"java.sql", "PreparedStatement"}},
    {"java", {"java.sql", "Connection"}, "prepareCall", {"java.sql", "CallableStatement"}},
    {"java", {"org.springframework.jdbc.core.support", "JdbcDaoSupport"}, "getJdbcTemplate",
     {"org.springframework.jdbc.core", "JdbcTemplate"}},
};

}  // namespace

std::optional<TypeName> libraryReturnType(std::string_view language, TypeName owner, std::string_view method) {
    for (const Row& r : kRows) {
        if (r.language == language && r.method == method && r.owner.package == owner.package &&
            r.owner.className == owner.className)
            return r.returns;
    }
    return std::nullopt;
}

}  // namespace host::frontend
