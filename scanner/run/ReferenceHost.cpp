#include "scanner/run/ReferenceHost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

#include "scanner/run/HostObjects.h"
#include "scanner/sqltext/SqlLexer.h"

namespace scanner {
namespace {

constexpr const char* kLanguage = "English";
constexpr std::size_t kProgressSteps = 10;

const char* orEmpty(const char* text) { return text == nullptr ? "(null)" : text; }

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// `text` cut for a one-line message: its first characters, line breaks and
// tabs as spaces, and any other control character as an escape, so that no
// terminal starts a line or moves the cursor for it.
std::string shown(std::string_view text) {
    const std::string first = firstCharacters(text);
    const bool cut = first.size() < text.size();
    std::string out;
    out.reserve(first.size());
    for (const char c : first) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r' || c == '\t') {
            out += ' ';
        } else if (byte < kFirstPrintable || byte == kDelete) {
            char escape[sizeof "\\xFF"];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            out += escape;
        } else {
            out += c;
        }
    }
    return cut ? out + "..." : out;
}

// What a hole of a built text becomes for a second reading: a name that no
// program uses, so that a table named by it is one built at run time.
constexpr std::string_view kHoleName = "virodu_run_time_name";

// Whether the hole at `at` is a whole query in FROM or JOIN: "FROM (?)".
bool queryHole(std::string_view text, std::size_t at) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t after = at + 1;
    while (after < text.size() && blank(text[after])) ++after;
    std::size_t before = at;
    while (before > 0 && blank(text[before - 1])) --before;
    if (after == text.size() || text[after] != ')' || before == 0 || text[before - 1] != '(') return false;
    --before;
    while (before > 0 && blank(text[before - 1])) --before;
    std::size_t word = before;
    while (word > 0 && std::isalpha(static_cast<unsigned char>(text[word - 1]))) --word;
    const std::string_view keyword = text.substr(word, before - word);
    const auto is = [&](std::string_view w) {
        return keyword.size() == w.size() && std::equal(w.begin(), w.end(), keyword.begin(), [](char a, char b) {
                   return a == (b & ~0x20);
               });
    };
    return is("FROM") || is("JOIN");
}

// Holes are "?"; MyBatis splices "${name}" in at run time the same way. A
// hole that stands for a whole query reads as a query of such a name.
std::string holesAsNames(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '?') {
            if (queryHole(text, i)) out += "SELECT * FROM ";
            out += kHoleName;
        } else if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{' &&
                   text.find('}', i + 2) != std::string_view::npos) {
            out += kHoleName;
            i = text.find('}', i + 2);
        } else {
            out += text[i];
        }
    }
    return out;
}

// Whether the statement names its table first and a hole stands there
// ("ALTER TABLE ? ADD ..."): the holes of its column list or definition
// may leave the rest unreadable, yet its table is one built at run time.
bool tableHoleFirst(std::string_view text) {
    std::vector<sqllex::Token> tokens = sqllex::lex(text);
    tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                                [](const sqllex::Token& t) { return t.kind == sqllex::Kind::Space; }),
                 tokens.end());
    std::size_t i = 0;
    const auto accept = [&](const char* word) {
        if (i >= tokens.size() || !sqllex::is(tokens[i], word)) return false;
        ++i;
        return true;
    };
    if (accept("CREATE")) {
        if (accept("OR")) accept("REPLACE");
        while (accept("TEMP") || accept("TEMPORARY") || accept("UNLOGGED") || accept("GLOBAL") || accept("LOCAL")) {
        }
        if (!accept("TABLE")) return false;
        if (accept("IF") && !(accept("NOT") && accept("EXISTS"))) return false;
    } else if (accept("ALTER") || accept("DROP")) {
        if (!accept("TABLE")) return false;
        if (accept("IF") && !accept("EXISTS")) return false;
        accept("ONLY");
    } else if (accept("TRUNCATE")) {
        accept("TABLE");
    } else if (accept("INSERT")) {
        if (accept("OR")) ++i;
        if (!accept("INTO")) return false;
    } else if (accept("DELETE")) {
        if (!accept("FROM")) return false;
    } else if (!accept("UPDATE")) {
        return false;
    }
    return i < tokens.size() && sqllex::isPunct(tokens[i], '?');
}

// A hole glued to a name ("books_" + kind + "_link") reads as one name once
// the hole is a positional parameter, for PostgreSQL takes "$1" inside an
// identifier: such a name is built at run time.
bool gluedToHole(const SqlTable& table) {
    for (std::size_t at = table.name.find('$'); at != std::string::npos; at = table.name.find('$', at + 1))
        if (at + 1 < table.name.size() && std::isdigit(static_cast<unsigned char>(table.name[at + 1]))) return true;
    return false;
}

bool mayHoldHoles(std::string_view text) {
    return text.find('?') != std::string_view::npos || text.find("${") != std::string_view::npos;
}

}  // namespace

const char* missName(MissKind kind) {
    return kind == MissKind::NotKnownText ? "not a known text" : "a table name built at run time";
}

std::string firstCharacters(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < characters; ++seen) {
        ++end;
        // Continuation bytes belong to the character before them.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(text.substr(0, end));
}

ReferenceHost::ReferenceHost(const ProgramModel& model, std::size_t progressAbove)
    : model_(model), progressAbove_(progressAbove), ledger_([this](std::uint32_t n) { return describe(n); }) {}

std::string ReferenceHost::describe(std::uint32_t ordinal) const {
    if (ordinal == 0 || ordinal > model_.statements.size()) return "outside any statement";
    const ModelStatement& s = model_.statements[ordinal - 1];
    return "statement " + std::to_string(ordinal) + " (" + std::string(model_.text(s.file)) + ":" +
           std::to_string(s.line) + ")";
}

int ReferenceHost::is_ready() { return 1; }

int ReferenceHost::for_stmt(StmtCallback callback) {
    const std::size_t total = model_.statements.size();
    const std::size_t step = total > progressAbove_ ? (total + kProgressSteps - 1) / kProgressSteps : 0;
    int result = 0;
    for (std::size_t i = 0; i < total; ++i) {
        ordinal_ = static_cast<std::uint32_t>(i + 1);
        sqlLine_ = 0;
        ModelStatementView statement(*this, model_.statements[i]);
        // As with for_node, a failed statement does not end the run.
        if (callback(&statement) != 0) result = -1;
        served_.reset();
        ledger_.sweep();
        if (step != 0 && (ordinal_ % step == 0 || ordinal_ == total)) {
            std::fprintf(stderr, "virodu: %u of %zu statements\n", ordinal_, total);
            std::fflush(stderr);
        }
    }
    ordinal_ = 0;
    return result;
}

HostNode* ReferenceHost::liveNode(INode* face, const char* use) {
    if (face != nullptr && face == topNode_) return static_cast<HostNode*>(face);
    if (HostObject* lent = ledger_.out(face)) {
        if (auto* node = dynamic_cast<HostNode*>(lent)) return node;
    }
    ledger_.fault(std::string(use) + " was given a node that the plug-in does not hold, in " + describe(ordinal_));
    return nullptr;
}

IStmt* ReferenceHost::parse_sql(INode* arg, int ordinal) {
    if (ordinal < 0 || static_cast<std::uint32_t>(ordinal) != ordinal_) {
        ledger_.fault("parse_sql was given ordinal " + std::to_string(ordinal) + " while walking " +
                      describe(ordinal_));
    }
    HostNode* node = liveNode(arg, "parse_sql");
    if (node == nullptr) return nullptr;
    std::string sql = node->text();
    const ModelNode* argument = node->modelNode();
    TableList tables =
        argument != nullptr
            ? readStatementTexts(model_.texts(argument->text, argument->alternatives), argument->unknownText,
                                 argument->line, argument->column)
            : readStatementSql(sql, 0, 0);
    if (!tables) return nullptr;
    auto statement = std::make_unique<ParsedStatement>(*this, std::move(sql), std::move(tables));
    IStmt* face = statement.get();
    ledger_.lend(std::move(statement), face, this, Loan::ParsedStatement, ordinal_);
    return face;
}

std::string ReferenceHost::where(std::int32_t line) const {
    if (ordinal_ == 0 || ordinal_ > model_.statements.size()) return "outside any statement";
    const ModelStatement& s = model_.statements[ordinal_ - 1];
    return std::string(model_.text(s.file)) + ":" + std::to_string(line != 0 ? line : s.line) + ": statement " +
           std::to_string(ordinal_);
}

void ReferenceHost::tellMiss(MissKind kind, std::string_view text, std::int32_t line, std::int32_t column) {
    const std::size_t key = std::hash<std::string_view>()(text) ^ (static_cast<std::size_t>(kind) + 1);
    if (!toldUnparsed_.emplace(ordinal_, line, column, key).second) return;
    std::fprintf(stderr, "virodu: %s: %s: %s\n", where(line).c_str(),
                 kind == MissKind::NotKnownText ? "the SQL argument is not a known text"
                                                : "the SQL names a table built at run time",
                 shown(text).c_str());
    record_.misses.push_back(SqlMiss{ordinal_, line, kind, firstCharacters(text)});
}

std::shared_ptr<const ParsedSql> ReferenceHost::readStatementSql(const std::string& sql, std::int32_t line,
                                                                 std::int32_t column) {
    return readStatementTexts({sql}, false, line, column);
}

std::shared_ptr<const ParsedSql> ReferenceHost::readStatementTexts(const std::vector<std::string_view>& texts,
                                                                   bool unknownText, std::int32_t line,
                                                                   std::int32_t column) {
    if (unknownText) {
        tellMiss(MissKind::NotKnownText, texts.empty() ? std::string_view() : texts.front(), line, column);
        return nullptr;
    }
    std::shared_ptr<ParsedSql> parsed;
    // One argument's alternatives share where their table is put in: told once.
    bool toldRunTime = false;
    for (const std::string_view sql : texts) {
        SqlReading reading = readSql(sql);
        bool runTimeName = false;
        if (reading.grammar == Grammar::None && mayHoldHoles(sql)) {
            // A hole where a table's name stands reads once the hole is a name.
            SqlReading named = readSql(holesAsNames(sql));
            const auto isHole = [](const SqlTable& t) { return t.name.find(kHoleName) != std::string::npos; };
            if (named.grammar != Grammar::None && std::any_of(named.tables.begin(), named.tables.end(), isHole)) {
                named.tables.erase(std::remove_if(named.tables.begin(), named.tables.end(), isHole), named.tables.end());
                reading = std::move(named);
                runTimeName = true;
            }
        }
        if (reading.grammar != Grammar::None && sql.find('?') != std::string_view::npos &&
            std::any_of(reading.tables.begin(), reading.tables.end(), gluedToHole)) {
            reading.tables.erase(std::remove_if(reading.tables.begin(), reading.tables.end(), gluedToHole),
                                 reading.tables.end());
            runTimeName = true;
        }
        if (reading.grammar == Grammar::None && tableHoleFirst(sql)) runTimeName = true;
        if (runTimeName && !toldRunTime) {
            tellMiss(MissKind::RuntimeTableName, sql, line, column);
            toldRunTime = true;
        }
        if (reading.grammar == Grammar::None && runTimeName) continue;
        if (reading.grammar == Grammar::None) {
            // A plug-in may ask for the same root again, and alternatives that
            // differ only past what is shown would read alike: the user hears
            // of what is shown once.
            UnparsedSql miss{ordinal_, line, firstCharacters(reading.error), firstCharacters(sql)};
            const std::size_t key = std::hash<std::string>()(miss.reason) ^ (std::hash<std::string>()(miss.text) << 1);
            if (toldUnparsed_.emplace(ordinal_, line, column, key).second) {
                std::fprintf(stderr, "virodu: %s: the SQL does not parse: %s: %s\n", where(line).c_str(),
                             shown(reading.error).c_str(), shown(sql).c_str());
                record_.unparsed.push_back(std::move(miss));
            }
            continue;
        }
        record_.parsed.push_back(
            ParsedSqlRecord{ordinal_, line, reading.grammar, static_cast<std::uint32_t>(reading.tables.size())});
        if (!parsed) {
            parsed = std::make_shared<ParsedSql>();
            parsed->tables = std::move(reading.tables);
            parsed->grammar = reading.grammar;
            parsed->line = line;
            parsed->column = column;
            continue;
        }
        const std::size_t before = parsed->tables.size();
        for (SqlTable& t : reading.tables) {
            const auto same = [&](const SqlTable& o) { return o.name == t.name && o.access == t.access; };
            if (std::none_of(parsed->tables.begin(), parsed->tables.begin() + static_cast<std::ptrdiff_t>(before), same))
                parsed->tables.push_back(std::move(t));
        }
    }
    return parsed;
}

void ReferenceHost::serveTable(std::shared_ptr<const ParsedSql> parsed, std::uint32_t position) {
    served_ = std::move(parsed);
    servedPosition_ = position;
}

int ReferenceHost::free_stmt(IStmt* stmt) { return ledger_.takeBack(stmt, this, "free_stmt") ? 0 : -1; }

std::string ReferenceHost::get_language() { return kLanguage; }

int ReferenceHost::write_log(const char* message, const char* detail, const char* file, int line) {
    const std::string text = shown(orEmpty(detail));
    record_.log.add(orEmpty(message), text);
    if (log_ != nullptr) std::fprintf(log_, "%s | %s | %s:%d\n", orEmpty(message), text.c_str(), orEmpty(file), line);
    return 0;
}

int ReferenceHost::report_name(const char* name, int category) {
    const std::string text = orEmpty(name);
    const auto [it, added] = nameIndex_.try_emplace(text, static_cast<std::uint32_t>(record_.names.size()));
    if (added) record_.names.push_back(text);
    TableReport report{it->second, category, ordinal_};
    // The plug-in reports the name that it has just read from a cursor: that
    // table's access and place, when the names agree.
    if (served_ && served_->tables[servedPosition_].name == text) {
        report.access = served_->tables[servedPosition_].access;
        report.line = served_->line;
        report.column = served_->column;
        report.grammar = served_->grammar;
    }
    served_.reset();
    record_.tables.push_back(report);
    return 0;
}

int ReferenceHost::report_node(INode* node, int flag) {
    // The plug-in releases the node as soon as this returns: copy what is shown.
    HostNode* n = liveNode(node, "report_node");
    if (n == nullptr) return -1;
    record_.flags.push_back(FlagReport{flag, ordinal_, n->kind(), n->subkind(), n->text()});
    return 0;
}

}  // namespace scanner
