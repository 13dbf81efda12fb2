// What the Python ORM front end keeps of one file between read and link:
// the classes (models and their fields, managers, helpers), the Table objects
// and the call chains, each with the names it starts from still unresolved.
// Link resolves class names across files and turns chains into tables.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/frontend/FrontEnd.h"
#include "scanner/orm/python/Chain.h"
#include "scanner/orm/python/ChainCode.h"

namespace scanner::orm::python {

// A model field that relates it to other models.
struct Field {
    enum class Kind : std::uint8_t { ForeignKey, OneToOne, ManyToMany, Relationship, Other };
    std::string name;
    Kind kind = Kind::Other;
    Ref target;               // the related model: a string or a name
    std::optional<Ref> through;  // Django's through=, SQLAlchemy's secondary=
    std::string dbTable;      // Django's db_table= of a many-to-many field
    std::string relatedName;  // Django's related_name=
};

struct Manager {
    std::string name;
    std::string className;  // the Manager or QuerySet class; "" for models.Manager itself
};

struct Function {
    std::string className;  // the enclosing class; "" for a module function
    std::string name;
    std::vector<std::int32_t> chains;  // the chains of its body
};

struct Class {
    std::string name;
    std::vector<std::string> bases;  // dotted texts
    bool abstract = false;           // Django's Meta.abstract, SQLAlchemy's __abstract__
    bool proxy = false;
    std::optional<std::string> dbTable;   // Meta.db_table or __tablename__
    std::optional<std::string> appLabel;  // Meta.app_label, or an AppConfig's label
    std::optional<std::string> schema;    // __table_args__'s schema
    std::optional<std::string> appName;   // an AppConfig's name
    std::vector<Field> fields;
    std::vector<Manager> managers;
    std::vector<std::pair<std::string, std::int32_t>> storedAttributes;  // name, chain
};

// A Table("name", metadata, ...) assigned to a variable.
struct TableObject {
    std::string variable;
    std::string table;
};

struct FileData {
    std::string path;
    bool django = false;      // mentions django
    std::vector<Class> classes;
    std::vector<TableObject> tables;
    std::vector<std::string> declarativeBases;  // Base = declarative_base() and the like
    ChainCode chains;
    std::vector<Function> functions;
    // `from pkg.mod import name [as alias]`: alias and "mod", for the helpers of other files.
    std::vector<std::pair<std::string, std::string>> imports;
    bool outOfTime = false;  // the parse ran past its budget: nothing was read
};

struct PyUnit : frontend::Unit {
    FileData data;  // link keeps only outOfTime of it
    // Set by link: the file's statements, and whether finding them failed.
    std::vector<frontend::Statement> statements;
    bool failed = false;
};

// True when the file may hold a model or an ORM call: the cheap test before any parse.
bool mayUseOrm(std::string_view text);

// Parses `file` once and keeps its classes, tables and chains.
FileData readFile(const frontend::SourceFile& file);

}  // namespace scanner::orm::python
