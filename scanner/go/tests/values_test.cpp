// What the Go front end puts on the SQL argument of configured calls when a
// program builds its SQL and passes it around: each case is Go source and
// the texts at each configured call (`Exec@LINE: text | text`, {source} when
// no text is known) and at each wrapper's call (`sql@LINE: ...`, the extra
// SQL statement it gives), in source order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scanner/frontend/ModelNumbers.h"
#include "scanner/frontend/RunFrontEnd.h"
#include "scanner/go/FrontEnd.h"

namespace {

namespace fe = scanner::frontend;

// Front ends are handed the address of this table, so it is a function-local static that outlives
// each of them. It is built once, on first use, and is const from then on, which lets the threaded
// test share it.
const fe::SqlCalls& sqlCalls() {
    static const fe::SqlCalls calls = [] {
        fe::SqlCalls c;
        // Each method gets an entry for DB and one for Tx, so db.Query and tx.Query are both
        // configured.
        for (const char* m : {"Exec", "Query", "QueryRow"})
            for (const char* cls : {"DB", "Tx"}) c[m].push_back({"database/sql", cls, 1});
        return c;
    }();
    return calls;
}

// Alternatives, when there are some, replace the first text instead of being added to it. Their
// order is kept, so the expected strings also pin the order in which the front end lists them.
std::string texts(const std::string& first, const std::vector<std::string>& alternatives) {
    if (alternatives.empty()) return first;
    std::string s;
    for (const std::string& a : alternatives) s += (s.empty() ? "" : " | ") + a;
    return s;
}

// Arguments are visited before the call itself, so a configured call nested in another's arguments
// is listed first. Calls outside database/sql are walked through but not listed, which is why a
// wrapper's call shows up only as an "sql@" line. The check for empty arguments must come before
// arguments[0] is read.
void collect(const fe::Node& n, std::vector<std::string>& out) {
    for (const fe::Node& a : n.arguments) collect(a, out);
    if (n.kind != fe::kCallNode || n.package != "database/sql" || n.arguments.empty()) return;
    const fe::Node& sql = n.arguments[0];
    // Braces mark a text the front end does not know; what stands inside is the node's own text,
    // as in {q} for a variable q.
    out.push_back(n.text + "@" + std::to_string(n.line) + ": " +
                  (sql.unknownText ? "{" + sql.text + "}" : texts(sql.text, sql.alternatives)));
}

// Holds copies of what a run gives, because the front end that owns the wrappers is gone when
// run() returns.
struct Result {
    std::vector<std::string> lines;
    fe::FileModel model;
    std::vector<fe::WrapperInfo> wrappers;
};

// The snippet's own lines keep their numbers: the header is all on line 1.
const std::string kHead =
    "package p; import (\"bytes\"; \"database/sql\"; \"fmt\"; \"strings\"); var _ = bytes.MinRead; "
    "func f(db *sql.DB, tx *sql.Tx, flag bool, n int, id string, names []string) { ";

Result run(const std::string& code, bool withCalls = true) {
    auto front = scanner::go::makeGoFrontEnd();
    if (withCalls) front->setSqlCalls(&sqlCalls());
    Result r;
    // One file goes in, so back() is its model.
    r.model = std::move(fe::runFrontEnd(*front, {{"p/f.go", kHead + code + "\n}\n"}}).back());
    // Asked for after the run, which is what finds the wrappers.
    r.wrappers = front->wrappers();
    // A statement's own SQL goes ahead of the calls found in its nodes, and statements keep the
    // model's order, so the lines can be compared as one list.
    for (const fe::Statement& s : r.model.statements) {
        if (s.type == fe::kSqlStatement) r.lines.push_back("sql@" + std::to_string(s.line) + ": " + texts(s.sql, s.alternatives));
        for (const fe::Node& n : s.nodes) collect(n, r.lines);
    }
    return r;
}

// The wanted lines are the full output of run(), so an extra line fails a case as surely as a
// missing one.
struct Case {
    const char* name;
    std::string code;
    std::vector<std::string> want;
};

// Uses EXPECT so that one failing case does not hide those after it; the name and source are
// printed since the line number is the same for all.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.code).lines, c.want) << c.name << "\n" << c.code;
}

TEST(GoValues, LocalsTakeTheAssignmentsThatReachTheUse) {
    check({
        {"if and else", R"go(
    var q string
    if flag { q = "SELECT * FROM a" } else { q = "SELECT * FROM b" }
    db.Query(q))go",
         {"Query@4: SELECT * FROM a | SELECT * FROM b"}},
        {"if without else keeps the value before", R"go(
    where := ""
    if flag { where = " WHERE id = ?" }
    db.Query("SELECT * FROM a" + where))go",
         {"Query@4: SELECT * FROM a WHERE id = ? | SELECT * FROM a"}},
        {"reassigned between two calls", R"go(
    query := "SELECT count(*) FROM tags"
    tx.QueryRow(query, id)
    query = "UPDATE posts SET n = 1"
    tx.Exec(query, id))go",
         {"QueryRow@3: SELECT count(*) FROM tags", "Exec@5: UPDATE posts SET n = 1"}},
        {"switch without default", R"go(
    q := "SELECT * FROM z"
    switch n {
    case 1: q = "SELECT * FROM a"
    case 2: q = "SELECT * FROM b"
    }
    db.Exec(q))go",
         {"Exec@7: SELECT * FROM a | SELECT * FROM b | SELECT * FROM z"}},
        {"switch with default", R"go(
    var q string
    switch {
    case flag: q = "DELETE FROM a"
    default: q = "DELETE FROM b"
    }
    db.Exec(q))go",
         {"Exec@7: DELETE FROM a | DELETE FROM b"}},
        {"an early return leaves its path out", R"go(
    q := "SELECT * FROM a"
    if flag {
        q = "SELECT * FROM b"
        return
    }
    db.Query(q))go",
         {"Query@7: SELECT * FROM a"}},
        {"a loop that appends: once, and a hole for further rounds", R"go(
    q := "SELECT * FROM t WHERE 1=1"
    for range names { q += " AND x = ?" }
    db.Query(q))go",
         {"Query@4: SELECT * FROM t WHERE 1=1 | SELECT * FROM t WHERE 1=1 AND x = ??"}},
        {"a closure's assignment may or may not run", R"go(
    q := "SELECT * FROM a"
    run := func() { q = "SELECT * FROM b" }
    run()
    db.Query(q))go",
         {"Query@5: SELECT * FROM b | SELECT * FROM a"}},
        {"a value not followed is no known text", R"go(
    q := "SELECT * FROM a"
    q, _ = pick()
    db.Query(q))go",
         {"Query@4: {q}"}},
    });
}

// A builder is followed like a string variable: each String() gives what was written up to that
// point on the paths that reach it, and Reset or a new builder drops the earlier text. Parts known
// only at run time become "?" while the text around them is kept, so n under %[2]d gives "id = ?".
// Split gives one alternative for each piece, without the separator.
TEST(GoValues, BuildersAndFormats) {
    check({
        {"strings.Builder across branches", R"go(
    var sb strings.Builder
    sb.WriteString("SELECT id FROM users")
    if flag { sb.WriteString(" WHERE active") }
    db.Query(sb.String()))go",
         {"Query@5: SELECT id FROM users WHERE active | SELECT id FROM users"}},
        {"bytes.Buffer with Fprintf, then reset", R"go(
    var buf bytes.Buffer
    fmt.Fprintf(&buf, "DELETE FROM %s", "logs")
    db.Exec(buf.String())
    buf.Reset()
    buf.WriteString("DELETE FROM audit")
    db.Exec(buf.String()))go",
         {"Exec@4: DELETE FROM logs", "Exec@7: DELETE FROM audit"}},
        {"a new builder starts again", R"go(
    sb := &strings.Builder{}
    sb.WriteString("SELECT 1 FROM a")
    db.Query(sb.String())
    sb = &strings.Builder{}
    sb.WriteString("SELECT 1 FROM b")
    db.Query(sb.String()))go",
         {"Query@4: SELECT 1 FROM a", "Query@7: SELECT 1 FROM b"}},
        {"a rune written or converted is its character; a byte of run time is a hole", R"go(
    var sb strings.Builder
    sb.WriteString("INSERT INTO roles")
    sb.WriteByte('(')
    sb.WriteString("name")
    sb.WriteRune(')')
    sb.WriteByte(id[0])
    db.Exec(sb.String())
    db.Exec("DELETE FROM a" + string('_') + "b"))go",
         {"Exec@8: INSERT INTO roles(name)?", "Exec@9: DELETE FROM a_b"}},
        {"Sprintf with an indexed verb and a local", R"go(
    table := "orders"
    if flag { table = "invoices" }
    db.Query(fmt.Sprintf("SELECT * FROM %[1]s WHERE id = %[2]d", table, n)))go",
         {"Query@4: SELECT * FROM invoices WHERE id = ? | SELECT * FROM orders WHERE id = ?"}},
        {"strings.Join of a literal and of appends", R"go(
    cols := []string{"id", "name"}
    db.Query("SELECT " + strings.Join(cols, ", ") + " FROM people")
    var conds []string
    conds = append(conds, "a = ?")
    conds = append(conds, "b = ?")
    db.Query("SELECT * FROM t WHERE " + strings.Join(conds, " AND ")))go",
         {"Query@3: SELECT id, name FROM people", "Query@7: SELECT * FROM t WHERE a = ? AND b = ?"}},
        {"strings.Split of a constant, ranged over", R"go(
    for _, stmt := range strings.Split("CREATE TABLE a (x int);CREATE TABLE b (y int)", ";") {
        db.Exec(stmt)
    })go",
         {"Exec@3: CREATE TABLE a (x int) | CREATE TABLE b (y int)"}},
        {"a conversion keeps the text", R"go(
    b := []byte("SELECT * FROM blobs")
    db.Query(string(b)))go",
         {"Query@3: SELECT * FROM blobs"}},
    });
}

// Renders a wrapper as function/parameter -> call reached @line. Parameters count from 1: in
// count(db, table) the table is 2. A method's receiver is not counted, so the q of Repo.exec is 1.
std::vector<std::string> wrapperList(const Result& r) {
    std::vector<std::string> out;
    for (const fe::WrapperInfo& w : r.wrappers)
        out.push_back(w.function + "/" + std::to_string(w.parameter) + " -> " + w.reaches + " @" +
                      std::to_string(w.line));
    return out;
}

TEST(GoValues, WrappersGiveTheirCallersTexts) {
    // The helper's call sees every caller's text; each caller's call gives an
    // SQL statement of its own at its line.
    Result r = run(R"go(
    loadAccount("SELECT * FROM accounts WHERE id = $1", id)
    q := "SELECT * FROM archived_accounts"
    loadAccount(q, id)
    count(db, "users")
}
func loadAccount(query string, args ...any) error {
    row := db0.QueryRow(query, args...)
    return row.Err()
}
var db0 *sql.DB
func count(db *sql.DB, table string) int {
    db.QueryRow("SELECT count(*) FROM " + table)
    return 0)go");
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           "sql@2: SELECT * FROM accounts WHERE id = $1",
                           "sql@4: SELECT * FROM archived_accounts",
                           "sql@5: SELECT count(*) FROM users",  // the SQL it makes inside, not its bare argument
                           "QueryRow@8: SELECT * FROM accounts WHERE id = $1 | SELECT * FROM archived_accounts",
                           "QueryRow@13: SELECT count(*) FROM users",
                       }));
    // count is a wrapper although its parameter is only a piece of the SQL: being joined into the
    // text is enough.
    EXPECT_EQ(wrapperList(r), (std::vector<std::string>{"p.loadAccount/1 -> database/sql.DB.QueryRow @8",
                                                        "p.count/2 -> database/sql.DB.QueryRow @13"}));
}

// Here the wrappers are methods, and run reaches the database only through exec. The text given to
// run must pass through two parameters to arrive at db.Exec.
TEST(GoValues, RepositoryMethodsAndChainsOfWrappers) {
    Result r = run(R"go(
    repo := &Repo{db: db}
    repo.exec("DELETE FROM sessions")
    repo.run("UPDATE counters SET n = n + 1")
}
type Repo struct{ db *sql.DB }
func (r *Repo) exec(q string) { r.db.Exec(q) }
func (r *Repo) run(q string) { r.exec(q) })go");
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           "sql@3: DELETE FROM sessions",
                           "sql@4: UPDATE counters SET n = n + 1",
                           "Exec@7: DELETE FROM sessions | UPDATE counters SET n = n + 1",
                           "sql@8: UPDATE counters SET n = n + 1",
                       }));
    EXPECT_EQ(wrapperList(r), (std::vector<std::string>{"p.Repo.exec/1 -> database/sql.DB.Exec @7",
                                                        "p.Repo.run/1 -> database/sql.DB.Exec @7"}));
}

TEST(GoValues, NoWrappersWithoutTheConfiguredCalls) {
    const std::string code = R"go(
    helper("SELECT * FROM t")
}
func helper(q string) { db0.Exec(q) }
var db0 *sql.DB)go";
    EXPECT_TRUE(run(code, false).wrappers.empty());
    // The call is still recognised as one of database/sql, but its argument carries the plain
    // source text q, without the braces of an unknown text, as nobody asked for its values.
    EXPECT_EQ(run(code, false).lines, (std::vector<std::string>{"Exec@4: q"}));
}

TEST(GoValues, Decoys) {
    check({
        {"SQL-looking text that reaches no configured call", R"go(
    msg := "SELECT * FROM nowhere"
    fmt.Println(msg)
    db.Exec("DELETE FROM real"))go",
         {"Exec@4: DELETE FROM real"}},
        {"a function whose parameter is not the SQL is no wrapper", R"go(
    find("accounts")
}
func find(name string) { db0.Query("SELECT * FROM users WHERE name = ?", name) }
var db0 *sql.DB)go",
         {"Query@4: SELECT * FROM users WHERE name = ?"}},
        {"a parameter with no caller is no known text", R"go(
}
func orphan(q string) { db0.Query(q) }
var db0 *sql.DB)go",
         {"Query@3: {q}"}},
    });
}

// Containers and fields are read coarsely: indexing the map with "find" still gives the values of
// all its keys, and a call through the interface gives the text of my though only pg is assigned
// to d. Function results are finer, since each call of selectFrom gets the text built from its own
// arguments. In the setter case "sessions" travels from the caller to the parameter t, to the
// field and then to the read through another method's receiver.
TEST(GoValues, ValuesInStructure) {
    check({
        {"a package map read by index, a slice ranged over", R"go(
    db.Query(queries["find"])
    for _, m := range migrations { db.Exec(m) }
}
var queries = map[string]string{"find": "SELECT * FROM items", "drop": "DELETE FROM items"}
var migrations = []string{"CREATE TABLE a (x int)", "CREATE TABLE b (y int)"})go",
         {"Query@2: SELECT * FROM items | DELETE FROM items", "Exec@3: CREATE TABLE a (x int) | CREATE TABLE b (y int)"}},
        {"struct fields from a constructor and a composite literal", R"go(
    s := NewStore(db)
    db.Query(s.find)
    db.Exec(s.purge)
}
type Store struct {
    db *sql.DB
    find, purge string
}
func NewStore(db *sql.DB) *Store {
    s := &Store{db: db, find: "SELECT * FROM products"}
    s.purge = "DELETE FROM products"
    return s)go",
         {"Query@3: SELECT * FROM products", "Exec@4: DELETE FROM products"}},
        {"a field read through the receiver, set by a setter's callers", R"go(
    c := &Cache{}
    c.setTable("sessions")
    c.flush(db)
}
type Cache struct{ table string }
func (c *Cache) setTable(t string) { c.table = t }
func (c *Cache) flush(db *sql.DB) { db.Exec("DELETE FROM " + c.table) })go",
         {"Exec@8: DELETE FROM sessions"}},
        {"a function returning SQL built from its parameters", R"go(
    db.Query(selectFrom("orders", "id = ?"))
    db.Query(selectFrom("lines", "order_id = ?"))
}
func selectFrom(table, where string) string {
    return fmt.Sprintf("SELECT * FROM %s WHERE %s", table, where))go",
         {"Query@2: SELECT * FROM orders WHERE id = ?", "Query@3: SELECT * FROM lines WHERE order_id = ?"}},
        {"a method called through an interface gives each type's", R"go(
    var d Dialect = pg{}
    db.Query(d.tables())
}
type Dialect interface{ tables() string }
type pg struct{}
func (pg) tables() string { return "SELECT * FROM pg_tables" }
type my struct{}
func (my) tables() string { return "SELECT * FROM information_schema.tables" })go",
         {"Query@3: SELECT * FROM pg_tables | SELECT * FROM information_schema.tables"}},
        // A field is every assignment's text, wherever it stands; where it
        // reads itself it is a hole, so that its texts do not grow by a part
        // per round of the fixpoint.
        {"a field that its own assignments extend", R"go(
    s := &Scope{}
    s.SQL = "SELECT * FROM t"
    s.SQL += " WHERE a = ?"
    s.SQL = s.SQL + " LIMIT 1"
    db.Query(s.SQL)
}
type Scope struct{ SQL string })go",
         {"Query@6: SELECT * FROM t | SELECT * FROM t WHERE a = ? | ? LIMIT 1 WHERE a = ? | ? LIMIT 1"}},
        {"a package variable assigned in a function", R"go(
    db.Query(current)
}
var current = "SELECT * FROM v1"
func init() { current = "SELECT * FROM v2" })go",
         {"Query@2: SELECT * FROM v1 | SELECT * FROM v2"}},
    });
}

// Checks that the analysis ends with a bounded result on two inputs that could grow without limit:
// alternatives that double at each branch, and functions that call each other.
TEST(GoValues, BoundsAndRecursion) {
    // 40 optional filters: 2^40 texts, of which the bound keeps 32 with one warning.
    std::string code = "q := \"SELECT * FROM big WHERE 1=1\"\n";
    // Each if doubles the texts: five of them already give 2^5 = 32, so the bound is met long
    // before the fortieth.
    for (int i = 0; i < 40; ++i) code += "if flag { q += \" AND c" + std::to_string(i) + " = ?\" }\n";
    code += "db.Query(q)";
    Result big = run(code);
    ASSERT_EQ(big.model.statements.size() > 0, true);
    // Stays 0 if no Query node is found, so the check below fails in that case too.
    std::size_t alternatives = 0;
    for (const fe::Statement& s : big.model.statements)
        for (const fe::Node& n : s.nodes)
            if (n.text == "Query") alternatives = n.arguments[0].alternatives.size();
    EXPECT_EQ(alternatives, 32u);
    // The cut is counted and warned about once for the value, not once for each of the filters
    // that run into the bound.
    EXPECT_EQ(big.model.cutValues, 1u);
    ASSERT_EQ(big.model.warnings.size(), 1u);
    EXPECT_EQ(big.model.warnings[0].line, 42);

    // Wrappers that call each other end, and each sees the other's texts.
    Result r = run(R"go(
    ping("SELECT 1 FROM a", n)
}
func ping(q string, n int) { if n > 0 { pong(q, n-1) } else { db0.Exec(q) } }
func pong(q string, n int) { ping(q, n) ; ping("SELECT 1 FROM b", n) }
var db0 *sql.DB)go");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"sql@2: SELECT 1 FROM a", "sql@4: SELECT 1 FROM a | SELECT 1 FROM b",
                                                 "Exec@4: SELECT 1 FROM a | SELECT 1 FROM b", "sql@5: SELECT 1 FROM a | SELECT 1 FROM b",
                                                 "sql@5: SELECT 1 FROM b"}));
}

// The two results differ in what is left around the hole: schema has no known part and is reported
// as unknown, while "BEGIN;" survives in front of the "?" for the file's bytes.
TEST(GoValues, EmbeddedFilesAreNotRead) {
    // The front end sees one Go file at a time and not the files beside it:
    // an embedded file's text is a hole.
    check({
        {"a string and an embed.FS", R"go(
    db.Exec(schema)
    buf, _ := files.ReadFile("seed.sql")
    tx.Exec("BEGIN;" + string(buf))
}
//go:embed schema.sql
var schema string
//go:embed seed.sql
var files embed.FS)go",
         {"Exec@2: {schema}", "Exec@4: BEGIN;?"}},
    });
}

// Runs the same files once plainly and once on 4 threads and wants equal output, so neither the
// texts nor their order may depend on which file is finished first.
TEST(GoValues, ThreadsGiveTheSameModel) {
    std::vector<fe::SourceFile> files;
    for (int i = 0; i < 32; ++i) {
        std::string n = std::to_string(i);
        // Numbering from 100 keeps the names equally long, so sorting them by text gives the same
        // order as by number. Each file has a runN of its own name, which makes one wrapper per
        // file.
        files.push_back({"p/f" + std::to_string(100 + i) + ".go",
                         kHead + "\nq := \"SELECT * FROM t" + n + "\"\nif flag { q += \" WHERE a = ?\" }\nrun" + n +
                             "(q)\n}\nfunc run" + n + "(q string) { db0.Exec(q) }\n"});
    }
    // db0 is declared only here, so each runN needs a type from another file of the package before
    // its Exec can be recognised. This makes the test cover what files share, not just work done
    // file by file.
    files.push_back({"p/z.go", "package p\nimport \"database/sql\"\nvar db0 *sql.DB\n"});
    // Joins the models in the order given, with alternatives in theirs, so a change of order shows
    // up as a difference. Unknown texts get a "?" to tell them from known ones that read the same.
    auto flatten = [](const std::vector<fe::FileModel>& models) {
        std::string all;
        for (const auto& m : models)
            for (const auto& s : m.statements) {
                all += s.sql + "|";
                for (const auto& a : s.alternatives) all += a + "|";
                for (const auto& n : s.nodes)
                    for (const auto& a : n.arguments) all += a.text + (a.unknownText ? "?" : "") + ";";
                all += "\n";
            }
        return all;
    };
    auto one = scanner::go::makeGoFrontEnd();
    one->setSqlCalls(&sqlCalls());
    std::string expected = flatten(fe::runFrontEnd(*one, files));
    // Without this, two runs that both found nothing would agree and pass. It also fixes the
    // order: the branch's text first, then the one without the filter.
    ASSERT_NE(expected.find("SELECT * FROM t31 WHERE a = ?|SELECT * FROM t31"), std::string::npos);
    // A second front end, so that nothing the first run left in its object, such as its wrappers,
    // can make up this one's result.
    auto front = scanner::go::makeGoFrontEnd();
    front->setSqlCalls(&sqlCalls());
    const std::vector<fe::FileModel> models = fe::runFrontEndOnThreads(*front, files, 4);
    EXPECT_EQ(flatten(models), expected);
    // One wrapper for each of the 32 runN functions, none lost or counted twice when threads find
    // them; p/z.go has no function to add.
    EXPECT_EQ(front->wrappers().size(), 32u);
}

}  // namespace
