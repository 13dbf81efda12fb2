/*
 * Answers what a call into a known library yields, from two tables built at compile time: one
 * gives the type a method returns, the other the type of the first parameter of a lambda passed to
 * it. The lookups scan a table from the top and compare language, type and method as exact text. A
 * chain of calls can be resolved by using one answer as the owner in the next question:
 * DataSource.getConnection gives Connection, whose prepareStatement gives PreparedStatement.
 */
#include "tools/host/frontend/LibraryTypes.h"

namespace host::frontend {
namespace {

// One known method, keyed by language, owner and method name. Arguments are no part of the key, so
// the overloads of a name share one answer; a method whose overloads return different types does
// not fit in a row.
struct Row {
    std::string_view language;
    // Must equal the type the caller asks about. Nothing here follows inheritance, which is why
    // Statement, PreparedStatement and CallableStatement each have an executeQuery row of their
    // own.
    TypeName owner;
    std::string_view method;
    // In kRows the type of the call's value, in kCallbacks the type the lambda receives: for
    // withHandle it is Handle, not what withHandle itself gives back.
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
    {"java", {"java.sql", "Statement"}, "getConnection", {"java.sql", "Connection"}},
    {"java", {"java.sql", "PreparedStatement"}, "getConnection", {"java.sql", "Connection"}},
    {"java", {"java.sql", "CallableStatement"}, "getConnection", {"java.sql", "Connection"}},
    {"java", {"java.sql", "ResultSet"}, "getStatement", {"java.sql", "Statement"}},
    {"java", {"java.sql", "Statement"}, "executeQuery", {"java.sql", "ResultSet"}},
    {"java", {"java.sql", "PreparedStatement"}, "executeQuery", {"java.sql", "ResultSet"}},
    {"java", {"java.sql", "CallableStatement"}, "executeQuery", {"java.sql", "ResultSet"}},
    // Spring JDBC: templates from DAO support classes, data sources and each other
    {"java", {"org.springframework.jdbc.core.namedparam", "NamedParameterJdbcDaoSupport"}, "getJdbcTemplate",
     {"org.springframework.jdbc.core", "JdbcTemplate"}},
    {"java", {"org.springframework.jdbc.core.namedparam", "NamedParameterJdbcDaoSupport"},
     "getNamedParameterJdbcTemplate", {"org.springframework.jdbc.core.namedparam", "NamedParameterJdbcTemplate"}},
    {"java", {"org.springframework.jdbc.core.namedparam", "NamedParameterJdbcTemplate"}, "getJdbcOperations",
     {"org.springframework.jdbc.core", "JdbcOperations"}},
    {"java", {"org.springframework.jdbc.core.namedparam", "NamedParameterJdbcTemplate"}, "getJdbcTemplate",
     {"org.springframework.jdbc.core", "JdbcTemplate"}},
    {"java", {"org.springframework.jdbc.core", "JdbcTemplate"}, "getDataSource", {"javax.sql", "DataSource"}},
    {"java", {"org.springframework.jdbc.core.simple", "JdbcClient"}, "create",
     {"org.springframework.jdbc.core.simple", "JdbcClient"}},
    {"java", {"org.springframework.jdbc.datasource", "DataSourceUtils"}, "getConnection", {"java.sql", "Connection"}},
    {"java", {"org.springframework.r2dbc.core", "DatabaseClient"}, "create",
     {"org.springframework.r2dbc.core", "DatabaseClient"}},
    // JPA (both namespaces) and Hibernate
    {"java", {"javax.persistence", "Persistence"}, "createEntityManagerFactory",
     {"javax.persistence", "EntityManagerFactory"}},
    {"java", {"jakarta.persistence", "Persistence"}, "createEntityManagerFactory",
     {"jakarta.persistence", "EntityManagerFactory"}},
    {"java", {"javax.persistence", "EntityManagerFactory"}, "createEntityManager", {"javax.persistence", "EntityManager"}},
    {"java", {"jakarta.persistence", "EntityManagerFactory"}, "createEntityManager",
     {"jakarta.persistence", "EntityManager"}},
    {"java", {"org.hibernate", "SessionFactory"}, "openSession", {"org.hibernate", "Session"}},
    {"java", {"org.hibernate", "SessionFactory"}, "getCurrentSession", {"org.hibernate", "Session"}},
    {"java", {"org.hibernate", "SessionFactory"}, "openStatelessSession", {"org.hibernate", "StatelessSession"}},
    // JDBI, jOOQ, MyBatis, Android
    {"java", {"org.jdbi.v3.core", "Jdbi"}, "create", {"org.jdbi.v3.core", "Jdbi"}},
    {"java", {"org.jdbi.v3.core", "Jdbi"}, "open", {"org.jdbi.v3.core", "Handle"}},
    {"java", {"org.jooq.impl", "DSL"}, "using", {"org.jooq", "DSLContext"}},
    {"java", {"org.apache.ibatis.session", "SqlSession"}, "getConnection", {"java.sql", "Connection"}},
    {"java", {"android.database.sqlite", "SQLiteOpenHelper"}, "getWritableDatabase",
     {"android.database.sqlite", "SQLiteDatabase"}},
    {"java", {"android.database.sqlite", "SQLiteOpenHelper"}, "getReadableDatabase",
     {"android.database.sqlite", "SQLiteDatabase"}},
    {"java", {"android.database.sqlite", "SQLiteDatabase"}, "openDatabase",
     {"android.database.sqlite", "SQLiteDatabase"}},
    {"java", {"android.database.sqlite", "SQLiteDatabase"}, "openOrCreateDatabase",
     {"android.database.sqlite", "SQLiteDatabase"}},
};

// Callbacks: the first parameter's type of a lambda passed to `method`.
constexpr Row kCallbacks[] = {
    // Java
    {"java", {"org.jdbi.v3.core", "Jdbi"}, "withHandle", {"org.jdbi.v3.core", "Handle"}},
    {"java", {"org.jdbi.v3.core", "Jdbi"}, "useHandle", {"org.jdbi.v3.core", "Handle"}},
    {"java", {"org.jdbi.v3.core", "Jdbi"}, "inTransaction", {"org.jdbi.v3.core", "Handle"}},
    {"java", {"org.jdbi.v3.core", "Jdbi"}, "useTransaction", {"org.jdbi.v3.core", "Handle"}},
    {"java", {"org.hibernate", "SessionFactory"}, "inSession", {"org.hibernate", "Session"}},
    {"java", {"org.hibernate", "SessionFactory"}, "inTransaction", {"org.hibernate", "Session"}},
    {"java", {"org.hibernate", "SessionFactory"}, "fromSession", {"org.hibernate", "Session"}},
    {"java", {"org.hibernate", "SessionFactory"}, "fromTransaction", {"org.hibernate", "Session"}},
    {"java", {"org.hibernate", "Session"}, "doWork", {"java.sql", "Connection"}},
    {"java", {"org.hibernate", "Session"}, "doReturningWork", {"java.sql", "Connection"}},
};

}  // namespace

// The first matching row wins, so a second row with the same key would never be reached. Asked for
// prepareCall on java.sql.Connection, the scan passes the createStatement and prepareStatement
// rows, whose method differs, and gives java.sql.CallableStatement.
std::optional<TypeName> libraryReturnType(std::string_view language, TypeName owner, std::string_view method) {
    for (const Row& r : kRows) {
        if (r.language == language && r.method == method && r.owner.package == owner.package &&
            r.owner.className == owner.className)
            return r.returns;
    }
    // This means unknown, not void: the caller cannot tell a method without a result from one the
    // table does not list.
    return std::nullopt;
}

// The owner decides as much as the method does: inTransaction hands a Handle to the lambda on
// Jdbi, but a Session on SessionFactory.
std::optional<TypeName> libraryCallbackParameter(std::string_view language, TypeName owner, std::string_view method) {
    for (const Row& r : kCallbacks) {
        if (r.language == language && r.method == method && r.owner.package == owner.package &&
            r.owner.className == owner.className)
            return r.returns;
    }
    // Also the answer for a method that only kRows lists, such as openSession: neither lookup
    // falls back on the other's table.
    return std::nullopt;
}

// A type counts as known when it is an owner or a result in kRows, so DSLContext is known although
// no row lists a method of it. kCallbacks is not searched: its types all occur in kRows too, and
// one added to kCallbacks alone would not be found here.
bool libraryHasType(std::string_view language, TypeName type) {
    // Both parts must agree: javax.persistence and jakarta.persistence each have an EntityManager,
    // and these are two types.
    auto same = [&](const TypeName& t) { return t.package == type.package && t.className == type.className; };
    for (const Row& r : kRows)
        if (r.language == language && (same(r.owner) || same(r.returns))) return true;
    return false;
}

}  // namespace host::frontend
