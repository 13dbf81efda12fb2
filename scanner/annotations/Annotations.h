// What one Java file says about SQL outside calls, read with tree-sitter-java:
// its query annotations and createQuery calls, its classes' string constants,
// and its entity classes. Strings stay unfolded pieces here: folding needs the
// constants of the whole class, which may come later in the file. Safe on any
// thread (one parser per call).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/annotations/Entities.h"

namespace scanner::annotations {

// A string expression: the pieces of a `+` chain.
struct Piece {
    enum class Kind { Literal, Constant, Unknown };
    Kind kind = Kind::Unknown;
    std::string text;  // a literal's value; a constant's name, `NAME` or `Class.NAME`
};
using StringExpr = std::vector<Piece>;

struct QueryItem {
    enum class Kind { Sql, Jpql, Provider };
    Kind kind = Kind::Sql;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::string annotation;         // the annotation's simple name, or "createQuery"
    bool myBatis = false;           // MyBatis SQL: #{} parameters, and maybe a <script>
    std::vector<StringExpr> parts;  // an array's elements, joined with a space
    std::size_t classIndex = 0;     // the class whose constants the strings may name
    std::string providerTarget;     // Provider: "Type.method"
};

struct JavaFileData {
    std::vector<JavaClass> classes;
    std::vector<std::map<std::string, StringExpr, std::less<>>> constants;  // per class: its final String fields
    std::vector<std::size_t> enclosing;  // per class: the class it is nested in, or kNoClass
    std::vector<QueryItem> items;        // in source order
    bool outOfTime = false;              // the parse ran past its budget: nothing was read
};

constexpr std::size_t kNoClass = static_cast<std::size_t>(-1);

// True when `text` may hold anything readJavaAnnotations gives: a cheap look
// for the annotation names and createQuery, so that the Java files that have
// none are not parsed a second time.
bool mentionsQueriesOrEntities(std::string_view text);

JavaFileData readJavaAnnotations(std::string_view text);

}  // namespace scanner::annotations
