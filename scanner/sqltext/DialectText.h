// The few constructs of MySQL, SQL Server, Oracle and SQLite that the
// tolerant grammar cannot read, rewritten into forms that it reads with the
// same tables. Used on the tolerant path only: PostgreSQL's grammar sees the
// text as written.
//
//   [dbo].[Orders]             "dbo"."Orders"      bracket-quoted names
//   #temp                      "#temp"             SQL Server temporary tables
//   orders@remote              "orders@remote"     Oracle database links, kept in the name
//   SELECT TOP (10) ...        SELECT ...          also TOP n PERCENT, WITH TIES
//   t WITH (NOLOCK)            t                   SQL Server table hints
//   CROSS/OUTER APPLY f(x)     CROSS JOIN LATERAL f(x)
//   a = b(+)                   a = b               Oracle outer joins
//   START WITH p CONNECT BY q  WHERE p AND q       (AND after a WHERE); PRIOR, NOCYCLE, SIBLINGS dropped
//   INSERT OR REPLACE INTO     INSERT INTO         SQLite conflict clauses, UPDATE OR IGNORE too
//   `my-shop`.`order log`      "my-shop"."order log"  backtick names the grammar reads in pieces
//   DROP TABLE t IF EXISTS     DROP TABLE t        H2 and HSQLDB
//   ... FOR UPDATE SKIP LOCKED ...                 locking clauses (FOR SHARE, LOCK IN SHARE MODE)
//   ALTER COLUMN c NVARCHAR(MAX) NULL              SQL Server's change of type, as
//                              ALTER COLUMN c DROP DEFAULT  (the same table)
//   DEFAULT (0) FOR c          UNIQUE (c)          SQL Server's default constraints
//   LIMIT v_n, 1               LIMIT 1, 1          a MySQL routine's variables as counts
//   a REGEXP b, a RLIKE b      a LIKE b            MySQL; SQLite's full-text t MATCH ? too
//   MERGE t USING ...          MERGE INTO t USING  SQL Server
//   DELETE t1, t2 FROM ...     SELECT * FROM ...   MySQL and SQL Server multi-table DELETE;
//                                                  t1 and t2 are then written
//   WHERE x IN s.t             WHERE x IN (SELECT * FROM s.t)  SQLite's membership in a table
//   LEFT JOIN t WHERE ...      LEFT JOIN t ON 1 = 1 WHERE ...  SQLite and MySQL joins without a condition
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// A $ inside a name travels through the tolerant grammar as this byte and is
// given back in the name (TolerantTables does): the grammar's scanner of
// dollar-quoted strings loses memory wherever it meets a $ and backtracks.
constexpr char kDollarInName = '\x1f';

struct DialectText {
    std::string text;
    // The tables or aliases that a multi-table DELETE named before FROM,
    // folded as the grammar folds names.
    std::vector<std::string> deleted;
};

DialectText normaliseDialects(std::string_view sql);

}  // namespace scanner
