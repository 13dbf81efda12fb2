// A call chain of the Python ORM front end and what its names and arguments
// stand for, as far as one file tells: Post.objects.filter(tags__name="x"),
// session.query(User).all(), self.save().
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace scanner::orm::python {

// Who the name a chain or an argument starts from stands for, as far as the
// body of one function tells.
struct Binding {
    enum class Kind : std::uint8_t {
        Name,      // a name of no local: a class, a module or a global; `name` is its dotted text
        Self,      // `self` in a method of class `name` (or a local assigned `cls(...)`)
        Cls,       // `cls` in a method of class `name`, or `self.__class__`
        Param,     // the unannotated parameter `param` (0-based, after self/cls) of the enclosing function
        Instance,  // a local or parameter known to hold an instance of class `name`
        Stored,    // a local or class attribute that holds the chain `stored` of this unit
        Managed,   // in a manager's method, an instance of the model it serves: self.model(...)
    };
    Kind kind = Kind::Name;
    std::string name;
    std::int32_t param = -1;
    std::int32_t stored = -1;
};

// A call's argument.
struct Ref {
    enum class Kind : std::uint8_t { Other, String, Name, Call, List };
    Kind kind = Kind::Other;
    std::string keyword;     // a keyword argument's name; "" for a positional one
    std::string text;        // String: its value
    Binding root;            // Name, Call: the first name
    std::string rest;        // Name, Call: the attributes after it, dotted ("tags" of Post.tags)
    std::vector<Ref> args;   // Call: its arguments; List: its elements
};

// One attribute or call of a chain; a call of the chain's first name itself has name "".
struct Step {
    std::string name;
    bool call = false;
    std::vector<Ref> args;
    std::int32_t line = 0;
    std::int32_t column = 0;
};

struct Chain {
    Binding root;
    std::vector<Step> steps;
    std::int32_t function = -1;  // the enclosing function of this unit; -1 at module or class level
    bool stored = false;         // assigned to a local or class attribute
};

}  // namespace scanner::orm::python
