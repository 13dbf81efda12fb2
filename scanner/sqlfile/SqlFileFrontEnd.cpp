/*
 * Turns the text of a .sql file into statements with their line and column. The text is split into
 * spans, each is trimmed, and a routine or trigger with a readable body is replaced by its body's
 * statements; one last pass gives the pieces their positions. The front end does all this in its
 * read step, parks the result in the unit and hands it over in translate.
 */
#include "scanner/sqlfile/SqlFileFrontEnd.h"

#include <algorithm>
#include <optional>
#include <string>

#include "scanner/frontend/ModelNumbers.h"
#include "scanner/sqltext/Routines.h"
#include "scanner/sqltext/SqlLexer.h"
#include "scanner/sqltext/Statements.h"

namespace scanner::sqlfile {
namespace {

using frontend::Statement;
using scanner::Routine;
using scanner::RoutinePart;
using scanner::StatementSpan;

constexpr std::string_view kExtension = ".sql";

constexpr std::string_view kUnterminated = "a quote or comment that never closes; read to the end of the file";

// Offsets count from the start of the whole text. When `sql` is set, `end` is not used, so body
// pieces leave it 0.
struct Piece {
    std::size_t begin;
    std::size_t end;
    std::string sql;  // a body's statement as read (its quotes undone); empty: the text [begin, end)
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// `piece` from its first token past blanks and comments (--, /* */, #) to
// its last character that is no blank; empty when nothing else is in it.
Piece trim(std::string_view s, Piece piece) {
    const std::string_view text = s.substr(piece.begin, piece.end - piece.begin);
    // Stays at the end if the lexer finds nothing but space, which makes the result empty and lets
    // the caller skip it.
    std::size_t b = piece.end;
    // Token offsets count from the piece, not the file, hence the added piece.begin.
    for (const scanner::sqllex::Token& t : scanner::sqllex::lex(text)) {
        if (t.kind != scanner::sqllex::Kind::Space) {
            b = piece.begin + t.offset;
            break;
        }
    }
    std::size_t e = std::min(piece.end, s.size());
    while (e > b && isSpace(s[e - 1])) --e;
    return Piece{b, e < b ? b : e, {}};
}

class SqlUnit final : public frontend::Unit {
public:
    frontend::FileModel model;
};

class SqlFileFrontEnd final : public frontend::FrontEnd {
public:
    std::string_view language() const override { return "sql"; }
    bool accepts(std::string_view extension) const override { return extension == kExtension; }
    std::unique_ptr<frontend::Unit> read(const frontend::SourceFile& file) const override {
        auto unit = std::make_unique<SqlUnit>();
        unit->model.statements = splitSqlFile(file.text, unit->model.warnings);
        return unit;
    }
    void link(const std::vector<frontend::Unit*>&) override {}
    // Moves the model out, so a unit can be translated only once.
    frontend::FileModel translate(frontend::Unit& unit) const override {
        return std::move(static_cast<SqlUnit&>(unit).model);
    }
};

}  // namespace

std::vector<Statement> splitSqlFile(std::string_view sql, std::vector<frontend::Warning>& warnings) {
    // Without a NUL, find gives npos and substr keeps the whole text, so the sizes differ only
    // when something was cut off.
    const std::string_view text = sql.substr(0, sql.find('\0'));
    if (text.size() != sql.size()) warnings.push_back(frontend::Warning{0, "a NUL byte; read up to it"});
    bool unterminated = false;
    std::vector<Piece> pieces;
    for (const StatementSpan& span : scanner::splitStatements(text, &unterminated)) {
        const Piece p = trim(text, Piece{span.begin, span.end, {}});
        if (p.begin >= p.end) continue;
        // A trigger's or routine's body: each statement at its own line,
        // after the trigger itself, which names its table.
        const std::string_view whole = text.substr(p.begin, p.end - p.begin);
        const std::optional<Routine> routine = scanner::readRoutine(whole);
        if (!routine || routine->body.empty()) {
            pieces.push_back(Piece{p.begin, p.end, {}});
            continue;
        }
        // The header goes in before the body so that pieces stay in text order; a routine that
        // names no tables adds only its body's statements.
        if (!routine->tables.empty()) {
            const Piece header = trim(text, Piece{p.begin, p.begin + routine->headerEnd, {}});
            pieces.push_back(Piece{header.begin, header.end, {}});
        }
        // Part offsets are relative to the trimmed statement, so p.begin makes them offsets in the
        // file.
        for (const RoutinePart& part : routine->body) pieces.push_back(Piece{p.begin + part.offset, 0, part.sql});
    }
    if (unterminated) warnings.push_back(frontend::Warning{0, std::string(kUnterminated)});
    std::vector<Statement> statements;
    // One pass over the text for lines and columns: the pieces come in order.
    std::size_t at = 0;
    std::int32_t line = 1, column = 1;
    for (const Piece& p : pieces) {
        // `at` never goes back: a piece that began before the previous one would get the previous
        // one's position.
        for (; at < p.begin; ++at) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c == '\n') {
                ++line;
                // UTF-8 continuation bytes (10xxxxxx) do not advance the column, so a two-byte é
                // counts as one column.
                column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column;
            }
        }
        Statement s;
        s.type = frontend::kSqlStatement;
        s.line = line;
        s.column = column;
        s.sql = p.sql.empty() ? std::string(text.substr(p.begin, p.end - p.begin)) : p.sql;
        statements.push_back(std::move(s));
    }
    return statements;
}

std::unique_ptr<frontend::FrontEnd> makeSqlFileFrontEnd() { return std::make_unique<SqlFileFrontEnd>(); }

}  // namespace scanner::sqlfile
