// Statements that neither grammar reads but whose words say what they name:
// the ones that name no table (SET, USE, SHOW, PRAGMA, BEGIN and COMMIT of
// a transaction, DECLARE of a variable, CREATE DATABASE, ...), GRANT and
// REVOKE in every dialect, and the few of them that name a table or hold a
// query (PRAGMA table_info(t), SHOW COLUMNS FROM t, SET @n = (SELECT ...),
// DECLARE c CURSOR FOR SELECT ...), and MySQL's statements on tables that
// no grammar reads (LOCK TABLES, ANALYZE TABLE, CREATE TABLE a LIKE b,
// LOAD DATA ... INTO TABLE t, RENAME TABLE) and SQLite's CREATE VIRTUAL
// TABLE. readSql asks here after both grammars refuse a text. Stateless.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/sqltext/SqlTables.h"

namespace scanner {

struct KnownForm {
    std::vector<SqlTable> tables;  // the tables that its words name
    std::string query;             // a query whose tables are the statement's too; "" for none
};

// nullopt when `sql` is none of these statements.
std::optional<KnownForm> readKnownForm(std::string_view sql);

// Whether `sql` is one of the few that the tolerant grammar reads with the
// wrong access (MySQL's RENAME TABLE a TO b, whose names it reads as
// relations), which are read here before either grammar.
bool readsBeforeGrammars(std::string_view sql);

}  // namespace scanner
