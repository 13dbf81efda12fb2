// The interface between the source scan and each language's front end: a
// source file in, model statements out. The scan (scanner/scan/) reads the
// files, hands each to the front end of its extension and joins what comes
// back, in sorted file order, into one ProgramModel.
//
// A front end sees a tree of files as one program (a Java class's fields come
// from its superclass in another file, a constant from another class), so it
// works in three steps:
//   read       once per file, on any thread, in any order: parse the file
//              once and keep what the later steps need (declarations, and
//              statements whose types and strings still refer to names of
//              other files). Never keep the syntax tree: a million-line tree
//              of trees does not fit in memory.
//   link       once, after every file was read: join what the files
//              declare. Called alone; it may use setThreads' threads inside.
//   translate  once per file, on any thread, after link: the file's model.
//              The scan destroys each unit as soon as it is translated,
//              unless the front end says that link points into its units
//              (pointsIntoUnits), when they live until every file is done.
// read and translate must be safe to run on several threads at once (one
// parser per thread); link runs alone. The same input gives the same model
// whatever the number of threads and the order of reading.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace scanner::frontend {

// A node as a front end builds it. Kinds, subkinds and statement types are
// named in scanner/frontend/ModelNumbers.h.
struct Node {
    std::int32_t kind = 0;
    std::int32_t subkind = 0;
    std::string text;       // a call's method name; an argument's value or source text
    std::string package;    // a call's resolved static type; "" when unresolved
    std::string className;
    std::int32_t line = 0;  // 1-based; 0 when unknown
    std::int32_t column = 0;
    std::vector<Node> children;   // a container's contents
    std::vector<Node> arguments;  // a call's arguments, argument 1 first
    std::unique_ptr<Node> target; // the receiver of a call, when it has one
    // An argument that may hold more than one text (chosen by a branch, built
    // by a loop): every one of them, `text` being the first. Empty for one text.
    std::vector<std::string> alternatives;
    // An argument whose text is not known before run time (a parameter with
    // no caller, a call that cannot be followed): `text` says what it is.
    bool unknownText = false;
};

struct Statement {
    std::int32_t type = 0;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::string sql;          // type 16 (kSqlStatement) only
    std::vector<std::string> alternatives;  // type 16 with more than one text: all of them, `sql` the first
    std::string via;          // type 16: how it came, when not by the file's kind ("wrapper", an ORM's name)
    std::vector<Node> nodes;  // every other type: the top-level nodes
};

// Something the user should hear about a file; line 0 means the whole file.
struct Warning {
    std::int32_t line = 0;
    std::string message;
};

// What a front end gives for one file.
struct FileModel {
    std::vector<Statement> statements;  // in source order
    std::vector<Warning> warnings;
    bool syntaxErrors = false;          // the parser recovered from errors; the scan warns once
    std::int32_t firstErrorLine = 0;    // with syntaxErrors: the line of the first error; 0: not known
    bool outOfTime = false;             // the parse ran past its budget (ParseBudget.h); no statements, the scan warns once
    std::uint32_t cutValues = 0;        // values that a bound cut (each also has a warning)
};

// A configured call whose argument is SQL text: the rules of config.xml with
// flag 0, by method name, so that a front end can find the program's own
// wrappers of them.
struct SqlCall {
    std::string package;
    std::string className;
    std::int32_t argument = 1;  // 1-based; 0: the call's target
};
using SqlCalls = std::unordered_map<std::string, std::vector<SqlCall>>;

// A function of the program whose parameter reaches the SQL of a configured
// call, directly or through other wrappers.
struct UnsettledTexts {
    std::size_t fields = 0;
    std::vector<std::string> functions;
    bool empty() const { return fields == 0 && functions.empty(); }
};

struct WrapperInfo {
    std::string function;        // as the language names it, e.g. "shop.db.Session.run"
    std::int32_t parameter = 0;  // 1-based
    std::string reaches;         // the configured call, e.g. "sqlite3.Cursor.execute"
    std::string file;            // where that call stands
    std::int32_t line = 0;
};

struct SourceFile {
    std::string path;  // as shown in the report: relative to the scanned root, with '/'
    std::string text;  // the whole file, checked by the scan to be valid UTF-8
    // The path that the language's names start from, when the scan found it
    // on disk (scanner/scan/NameRoots.h): "shop/db.py" for src/shop/db.py of
    // a src layout, "example.com/shop/store/db.go" below a go.mod; "": `path`.
    std::string namedAs = {};
};

// What a front end keeps of one file between read and translate.
class Unit {
public:
    virtual ~Unit() = default;
};

// tree-sitter-python's trees with what read builds beside them: 48 to 170
// bytes per byte of source, against 15 to 39 for Java and 28 to 49 for Go
// (calibre's largest files, one at a time).
constexpr std::size_t kPythonParseWeight = 3;

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // The lower-case language name, e.g. "java".
    virtual std::string_view language() const = 0;
    // True for the file extensions (with the dot, lower case) that this front end reads.
    virtual bool accepts(std::string_view extension) const = 0;
    virtual std::unique_ptr<Unit> read(const SourceFile& file) const = 0;
    // `units` are every unit that read gave, in sorted file order.
    virtual void link(const std::vector<Unit*>& units) = 0;
    virtual FileModel translate(Unit& unit) const = 0;
    // True when what link keeps refers into the units, which must then outlive
    // every translate; false lets the scan free each unit after its own.
    virtual bool pointsIntoUnits() const { return false; }
    // How much more a parse tree of this language's source weighs than one of
    // the same bytes of Java: the read bounds the source parsed at once over
    // all threads by each file's bytes times the weight of its front ends.
    virtual std::size_t parseWeight() const { return 1; }
    // The configured SQL calls, given before link; null (the default) finds
    // no wrappers. `calls` outlives the front end.
    virtual void setSqlCalls(const SqlCalls* calls) { (void)calls; }
    // The threads that link may spread its per-unit work over, given before
    // link (default one); what link gives is the same for any number.
    virtual void setThreads(unsigned threads) { (void)threads; }
    // The wrappers that link found, in a stable order; empty when none.
    virtual std::vector<WrapperInfo> wrappers() const { return {}; }
    // After link: what the value flow could not settle within its bound of
    // rounds (fields, and functions by name, whose parameters did not), so
    // that texts reaching them may lack alternatives.
    virtual UnsettledTexts unsettledTexts() const { return {}; }
};

}  // namespace scanner::frontend
