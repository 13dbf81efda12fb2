// What one file tells the Java ORM front end, kept between read and link:
// the persistence shape of its classes (entities, mapped superclasses,
// embeddables, repository interfaces) and the calls that may reach a table,
// with the static types of their receivers and arguments as the file
// declares them. Types stay simple names; link joins them over all files.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scanner::orm::java {

// A table as @Table, @JoinTable or @CollectionTable writes it.
struct TableRef {
    std::string schema;
    std::string name;
};

enum class Association { None, ToOne, OneToMany, ManyToMany };
enum class Inheritance { None, SingleTable, Joined, TablePerClass };

struct FieldFacts {
    std::string name;
    std::string type;          // simple name; of a collection or map, its last type argument
    std::string targetEntity;  // targetEntity/targetClass = X.class, "" when none
    Association association = Association::None;
    bool embedded = false;            // @Embedded, @EmbeddedId, or a field whose type is an @Embeddable
    bool elementCollection = false;   // @ElementCollection
    std::string mappedBy;             // the owning side's field, for an inverse side
    std::optional<TableRef> joinTable;  // @JoinTable or @CollectionTable with a name
};

// An abstract method of an interface: a query method when it extends a repository.
struct MethodFacts {
    std::string name;
    std::int32_t line = 0;
    std::int32_t column = 0;
    bool query = false;  // @Query, @NativeQuery or @Procedure: the query is not derived from the name
};

// A supertype as written: its simple name and its type arguments' texts.
struct SuperType {
    std::string name;
    std::vector<std::string> arguments;
};

// A method of a class whose parameter is handed to an EntityManager or
// Session operation: the program's own helper of that operation.
struct HelperFacts {
    std::string method;
    std::size_t arity = 0;
    std::size_t parameter = 0;  // 0-based
    std::string parameterType;  // as declared; link decides whether it fixes the entity
    bool write = false;
    bool session = false;  // a Hibernate Session's operation, else an EntityManager's
};

// How a file names the types it uses: its package and imports.
struct NameScope {
    std::string package;
    std::map<std::string, std::string, std::less<>> imports;  // simple name -> qualified
    std::vector<std::string> onDemand;                        // packages imported with .*
};

struct TypeFacts {
    std::string name;  // simple name
    std::string qualifiedName;
    std::shared_ptr<const NameScope> names;  // of its file, shared by the file's types
    bool isInterface = false;
    std::vector<std::string> typeParameters;
    std::optional<SuperType> superclass;
    std::vector<SuperType> interfaces;  // an interface's extends, a class's implements
    bool entity = false;
    bool mappedSuperclass = false;
    bool embeddable = false;
    std::string entityName;  // @Entity(name), "" when not given
    std::optional<TableRef> table;
    Inheritance inheritance = Inheritance::None;
    std::vector<FieldFacts> fields;    // of entities, mapped superclasses and embeddables
    std::vector<std::pair<std::string, std::string>> memberTypes;  // every field: name, declared type
    std::vector<MethodFacts> methods;  // interfaces only
    std::vector<HelperFacts> helpers;  // classes only
};

enum class ReceiverKind {
    None,           // an unqualified call
    Typed,          // a variable, field or parameter of `receiverType`
    Field,          // an unqualified name that no declaration of the file gives: a field of a superclass, maybe
    EntityManager,  // javax/jakarta.persistence.EntityManager
    Session,        // org.hibernate.Session or StatelessSession
    Other,
};

// A call that may reach a table. An argument's type is its static type
// when the file shows it ("Order", "JpaRepository<Order, Long>"), "class Order"
// for a class literal, "" when unknown.
struct CallFacts {
    std::string method;
    std::int32_t line = 0;
    std::int32_t column = 0;
    ReceiverKind receiver = ReceiverKind::None;
    std::string receiverType;  // Typed: as declared; Field: the name
    std::vector<std::string> argumentTypes;
    std::size_t owner = 0;  // index in FileFacts::types of the enclosing class
};

struct FileFacts {
    std::vector<TypeFacts> types;
    std::vector<CallFacts> calls;  // in source order
    bool springBoot = false;       // @SpringBootApplication, or a Spring Boot build file
    // A setting of application.properties / .yml, "" when the file gives none.
    std::string physicalStrategy;
    std::string implicitStrategy;
    bool settingsFile = false;  // a build or settings file rather than a source
    bool testPath = false;      // under a test folder: its settings yield to the main ones
    bool outOfTime = false;     // the parse ran past its budget: nothing was read
};

}  // namespace scanner::orm::java
