#include "scanner/sqltext/HoleColumns.h"

#include <map>
#include <vector>

#include "scanner/sqltext/SqlLexer.h"

namespace scanner {
namespace {

using sqllex::Kind;
using sqllex::Token;
using sqllex::is;
using sqllex::isPunct;

// Words that end an assignment list at its own depth.
constexpr const char* kAfterAssignments[] = {"WHERE", "FROM", "RETURNING", "OUTPUT", "ORDER", "LIMIT"};

// MySQL's words between INSERT or REPLACE and the table.
constexpr const char* kInsertModifiers[] = {"INTO", "IGNORE", "LOW_PRIORITY", "HIGH_PRIORITY", "DELAYED"};

// Each SET's list is looked at up to its end, which a refused text may never
// give (20,000 SETs and no WHERE took minutes): past this many steps a token,
// the text is left as refused.
constexpr std::size_t kStepsPerToken = 8;

bool isAny(const Token& t, const char* const* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (is(t, words[i])) return true;
    return false;
}

class Holes {
public:
    explicit Holes(std::string_view sql) : sql_(sql), tokens_(sqllex::lex(sql)) {
        for (std::size_t i = 0; i < tokens_.size(); ++i)
            if (tokens_[i].kind != Kind::Space) significant_.push_back(i);
        stepsLeft_ = kStepsPerToken * (significant_.size() + 1);
    }

    std::optional<std::string> rewrite() {
        for (std::size_t s = 0; s < size(); ++s) {
            const Token& t = at(s);
            const bool opensStatement = s == 0 || isPunct(at(s - 1), ';');
            if (is(t, "SET") && !opensStatement) {
                assignments(s + 1);
            } else if (is(t, "UPDATE") && s >= 2 && is(at(s - 1), "KEY") && is(at(s - 2), "DUPLICATE")) {
                assignments(s + 1);
            } else if (is(t, "INSERT") || is(t, "REPLACE")) {
                insert(s + 1);
            } else if (isPunct(t, '.') && s > 0 && isPart(s - 1) && isPart(s + 1)) {
                // Either side of a qualified name: ?.name (the qualifier) and name.?.
                const Run before = runEndingAt(s), after = runFrom(s + 1);
                if (before.hole) edits_.emplace(before.from, Edit{s, std::string(kHoleColumn)});
                if (after.hole) edits_.emplace(after.from, Edit{after.to, std::string(kHoleColumn)});
            }
        }
        if (edits_.empty() || stepsLeft_ == 0) return std::nullopt;
        std::string out;
        std::size_t copied = 0;
        for (const auto& [from, edit] : edits_) {
            const std::size_t begin = at(from).offset;
            if (begin < copied) continue;
            const Token& last = at(edit.to - 1);
            out.append(sql_.substr(copied, begin - copied));
            out += edit.text;
            copied = last.offset + last.text.size();
        }
        out.append(sql_.substr(copied));
        return out;
    }

private:
    // Significant tokens [from, to) that read as one name: words, numbers
    // and holes glued together ("books_?_link" is one name built at run time).
    struct Run {
        std::size_t from = 0, to = 0;
        bool hole = false;
    };

    struct Edit {
        std::size_t to;  // past the last significant token replaced
        std::string text;
    };

    const Token& at(std::size_t s) const {
        static const Token kEnd{Kind::Space, {}, 0};
        return s < significant_.size() ? tokens_[significant_[s]] : kEnd;
    }
    std::size_t size() const { return significant_.size(); }
    bool glued(std::size_t s) const { return s > 0 && s < size() && significant_[s] == significant_[s - 1] + 1; }

    bool isHole(std::size_t s) const { return isPunct(at(s), '?'); }
    bool isRunPart(std::size_t s) const {
        return s < size() && (isHole(s) || at(s).kind == Kind::Word || at(s).kind == Kind::Number);
    }
    bool isPart(std::size_t s) const {
        return isRunPart(s) || at(s).kind == Kind::Name || at(s).kind == Kind::Bracket;
    }

    Run runFrom(std::size_t s) const {
        Run run{s, s, false};
        if (!isRunPart(s)) return run;
        for (run.to = s; run.to < size() && isRunPart(run.to) && (run.to == s || glued(run.to)); ++run.to)
            run.hole = run.hole || isHole(run.to);
        return run;
    }

    Run runEndingAt(std::size_t end) const {
        Run run{end, end, false};
        while (run.from > 0 && isRunPart(run.from - 1) && (run.from == end || glued(run.from))) {
            --run.from;
            run.hole = run.hole || isHole(run.from);
        }
        return run;
    }

    bool endsAssignment(std::size_t s) const {
        return s >= size() || isPunct(at(s), ',') || isPunct(at(s), ';') || isPunct(at(s), ')') ||
               isAny(at(s), kAfterAssignments, std::size(kAfterAssignments));
    }

    void assignments(std::size_t s) {
        for (int depth = 0; s < size();) {
            // At an item's start.
            const Run run = runFrom(s);
            if (run.hole && isPunct(at(run.to), '=')) {
                edits_.emplace(run.from, Edit{run.to, std::string(kHoleColumn)});
            } else if (run.hole && endsAssignment(run.to)) {
                // The whole assignment is the hole.
                edits_.emplace(run.from, Edit{run.to, std::string(kHoleColumn) + " = ?"});
            }
            for (; s < size(); ++s) {
                if (stepsLeft_ == 0) return;
                --stepsLeft_;
                if (isPunct(at(s), '(')) ++depth;
                if (isPunct(at(s), ')') && --depth < 0) return;
                if (depth != 0) continue;
                if (isPunct(at(s), ';') || isAny(at(s), kAfterAssignments, std::size(kAfterAssignments))) return;
                if (isPunct(at(s), ',')) break;
            }
            ++s;
        }
    }

    // After INSERT or REPLACE: the table's name, then a list of columns.
    void insert(std::size_t s) {
        while (isAny(at(s), kInsertModifiers, std::size(kInsertModifiers))) ++s;
        // MERGE's INSERT (columns) VALUES names no table.
        if (!isPunct(at(s), '(')) {
            if (!isPart(s)) return;
            s = at(s).kind == Kind::Name || at(s).kind == Kind::Bracket ? s + 1 : runFrom(s).to;
            while (isPunct(at(s), '.') && isPart(s + 1))
                s = at(s + 1).kind == Kind::Name || at(s + 1).kind == Kind::Bracket ? s + 2 : runFrom(s + 1).to;
        }
        if (!isPunct(at(s), '(')) return;
        // Only a list of names is a list of columns: INSERT INTO t (SELECT ...) is a query.
        std::vector<Run> holes;
        for (++s;; ++s) {
            const Run run = at(s).kind == Kind::Name || at(s).kind == Kind::Bracket ? Run{s, s + 1, false} : runFrom(s);
            if (run.to == run.from) return;
            if (run.hole) holes.push_back(run);
            s = run.to;
            if (isPunct(at(s), ')')) break;
            if (!isPunct(at(s), ',')) return;
        }
        for (const Run& run : holes) edits_.emplace(run.from, Edit{run.to, std::string(kHoleColumn)});
    }

    std::string_view sql_;
    std::vector<Token> tokens_;
    std::vector<std::size_t> significant_;
    std::map<std::size_t, Edit> edits_;  // by the first significant token replaced; never overlapping
    std::size_t stepsLeft_ = 0;          // of the assignment lists' walk; none left, no rewrite
};

}  // namespace

std::optional<std::string> holesAsColumns(std::string_view sql) { return Holes(sql).rewrite(); }

}  // namespace scanner
