// Front ends for the SQL that Java services keep outside calls: MyBatis mapper
// XML files, and the SQL and JPQL of MyBatis, Spring Data and JPA annotations.
// They sit beside the Java front end behind the same interface
// (tools/host/frontend/FrontEnd.h); the scan merges the statements of every
// front end that accepts an extension by line, so a .java file gives its
// calls from the Java front end and its annotated queries from here.
#pragma once
#include <memory>

#include "tools/host/frontend/FrontEnd.h"

namespace host::mybatis {

// `.xml` files whose root element is `mapper`: one SQL statement (type 16) per
// <select>, <insert>, <update> and <delete> (and per <selectKey>), at its own
// line. Every other XML file gives nothing, without a word; a mapper that is
// not well-formed gives one warning and no statements. Language "mybatis".
std::unique_ptr<frontend::FrontEnd> makeMapperFrontEnd();

// `.java` files that mention a query or entity annotation, or createQuery:
// the SQL of @Select/@Insert/@Update/@Delete, native @Query and
// @NamedNativeQuery; JPQL (@Query, @NamedQuery, EntityManager.createQuery
// with a known string) rewritten to SQL that names the entities' tables; and
// one flagged call per MyBatis provider annotation. Language "java-annotations".
std::unique_ptr<frontend::FrontEnd> makeJavaAnnotationFrontEnd();

}  // namespace host::mybatis
