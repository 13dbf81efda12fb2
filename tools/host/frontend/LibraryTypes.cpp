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
    // Python. A module-level function's owner is its module with class "";
    // so is a module-level object (django.db.connection), listed under its
    // name. A class's constructor is a row of its module; "__call__" is an
    // instance called, "__getitem__" an instance indexed. Class names are the
    // libraries' own, at their public module.
    {"python", {"sqlite3", ""}, "connect", {"sqlite3", "Connection"}},
    {"python", {"sqlite3", "Connection"}, "cursor", {"sqlite3", "Cursor"}},
    {"python", {"sqlite3", "Connection"}, "execute", {"sqlite3", "Cursor"}},
    {"python", {"sqlite3", "Connection"}, "executemany", {"sqlite3", "Cursor"}},
    {"python", {"sqlite3", "Connection"}, "executescript", {"sqlite3", "Cursor"}},
    {"python", {"sqlite3", "Cursor"}, "execute", {"sqlite3", "Cursor"}},
    {"python", {"psycopg2", ""}, "connect", {"psycopg2.extensions", "connection"}},
    {"python", {"psycopg2.extensions", "connection"}, "cursor", {"psycopg2.extensions", "cursor"}},
    {"python", {"psycopg2.pool", "SimpleConnectionPool"}, "getconn", {"psycopg2.extensions", "connection"}},
    {"python", {"psycopg2.pool", "ThreadedConnectionPool"}, "getconn", {"psycopg2.extensions", "connection"}},
    {"python", {"psycopg", ""}, "connect", {"psycopg", "Connection"}},
    {"python", {"psycopg", "Connection"}, "connect", {"psycopg", "Connection"}},
    {"python", {"psycopg", "Connection"}, "cursor", {"psycopg", "Cursor"}},
    {"python", {"psycopg", "Connection"}, "execute", {"psycopg", "Cursor"}},
    {"python", {"psycopg", "AsyncConnection"}, "connect", {"psycopg", "AsyncConnection"}},
    {"python", {"psycopg", "AsyncConnection"}, "cursor", {"psycopg", "AsyncCursor"}},
    {"python", {"psycopg", "AsyncConnection"}, "execute", {"psycopg", "AsyncCursor"}},
    {"python", {"pymysql", ""}, "connect", {"pymysql.connections", "Connection"}},
    {"python", {"pymysql.connections", "Connection"}, "cursor", {"pymysql.cursors", "Cursor"}},
    {"python", {"MySQLdb", ""}, "connect", {"MySQLdb.connections", "Connection"}},
    {"python", {"MySQLdb.connections", "Connection"}, "cursor", {"MySQLdb.cursors", "Cursor"}},
    {"python", {"mysql.connector", ""}, "connect", {"mysql.connector.connection", "MySQLConnection"}},
    {"python", {"mysql.connector.connection", "MySQLConnection"}, "cursor", {"mysql.connector.cursor", "MySQLCursor"}},
    {"python", {"pyodbc", ""}, "connect", {"pyodbc", "Connection"}},
    {"python", {"pyodbc", "Connection"}, "cursor", {"pyodbc", "Cursor"}},
    {"python", {"pyodbc", "Connection"}, "execute", {"pyodbc", "Cursor"}},
    {"python", {"pyodbc", "Cursor"}, "execute", {"pyodbc", "Cursor"}},
    {"python", {"oracledb", ""}, "connect", {"oracledb", "Connection"}},
    {"python", {"oracledb", ""}, "create_pool", {"oracledb", "ConnectionPool"}},
    {"python", {"oracledb", "ConnectionPool"}, "acquire", {"oracledb", "Connection"}},
    {"python", {"oracledb", "Connection"}, "cursor", {"oracledb", "Cursor"}},
    {"python", {"cx_Oracle", ""}, "connect", {"cx_Oracle", "Connection"}},
    {"python", {"cx_Oracle", "Connection"}, "cursor", {"cx_Oracle", "Cursor"}},
    {"python", {"duckdb", ""}, "connect", {"duckdb", "DuckDBPyConnection"}},
    {"python", {"duckdb", "DuckDBPyConnection"}, "cursor", {"duckdb", "DuckDBPyConnection"}},
    {"python", {"duckdb", "DuckDBPyConnection"}, "execute", {"duckdb", "DuckDBPyConnection"}},
    {"python", {"asyncpg", ""}, "connect", {"asyncpg.connection", "Connection"}},
    {"python", {"asyncpg", ""}, "create_pool", {"asyncpg.pool", "Pool"}},
    {"python", {"asyncpg.pool", "Pool"}, "acquire", {"asyncpg.connection", "Connection"}},
    {"python", {"aiosqlite", ""}, "connect", {"aiosqlite", "Connection"}},
    {"python", {"aiosqlite", "Connection"}, "cursor", {"aiosqlite", "Cursor"}},
    {"python", {"aiosqlite", "Connection"}, "execute", {"aiosqlite", "Cursor"}},
    {"python", {"sqlalchemy", ""}, "create_engine", {"sqlalchemy.engine", "Engine"}},
    {"python", {"sqlalchemy.engine", "Engine"}, "connect", {"sqlalchemy.engine", "Connection"}},
    {"python", {"sqlalchemy.engine", "Engine"}, "begin", {"sqlalchemy.engine", "Connection"}},
    {"python", {"sqlalchemy.orm", ""}, "Session", {"sqlalchemy.orm", "Session"}},
    {"python", {"sqlalchemy.orm", ""}, "sessionmaker", {"sqlalchemy.orm", "sessionmaker"}},
    {"python", {"sqlalchemy.orm", "sessionmaker"}, "__call__", {"sqlalchemy.orm", "Session"}},
    {"python", {"sqlalchemy.orm", "sessionmaker"}, "begin", {"sqlalchemy.orm", "Session"}},
    {"python", {"sqlalchemy.orm", "Session"}, "connection", {"sqlalchemy.engine", "Connection"}},
    {"python", {"sqlalchemy.ext.asyncio", ""}, "create_async_engine", {"sqlalchemy.ext.asyncio", "AsyncEngine"}},
    {"python", {"sqlalchemy.ext.asyncio", "AsyncEngine"}, "connect", {"sqlalchemy.ext.asyncio", "AsyncConnection"}},
    {"python", {"sqlalchemy.ext.asyncio", "AsyncEngine"}, "begin", {"sqlalchemy.ext.asyncio", "AsyncConnection"}},
    {"python", {"sqlalchemy.ext.asyncio", ""}, "AsyncSession", {"sqlalchemy.ext.asyncio", "AsyncSession"}},
    {"python", {"django.db", ""}, "connection", {"django.db.backends.base.base", "BaseDatabaseWrapper"}},
    {"python", {"django.db", ""}, "connections", {"django.db.utils", "ConnectionHandler"}},
    {"python", {"django.db.utils", "ConnectionHandler"}, "__getitem__", {"django.db.backends.base.base", "BaseDatabaseWrapper"}},
    {"python", {"django.db.backends.base.base", "BaseDatabaseWrapper"}, "cursor", {"django.db.backends.utils", "CursorWrapper"}},
    {"python", {"django.db.models", "Model"}, "objects", {"django.db.models", "Manager"}},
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
