# The tree-sitter runtime (Debian's libtree-sitter) and the grammars that
# tools/grammars.sh fetched into build/grammars. virodu_grammar(NAME) makes a
# static library tree_sitter_grammar_NAME exporting tree_sitter_NAME().
find_path(TREE_SITTER_INCLUDE_DIR tree_sitter/api.h REQUIRED)
find_library(TREE_SITTER_LIBRARY tree-sitter REQUIRED)
add_library(tree_sitter_runtime INTERFACE)
target_include_directories(tree_sitter_runtime SYSTEM INTERFACE ${TREE_SITTER_INCLUDE_DIR})
target_link_libraries(tree_sitter_runtime INTERFACE ${TREE_SITTER_LIBRARY})

set(VIRODU_GRAMMAR_DIR "${PROJECT_SOURCE_DIR}/build/grammars" CACHE PATH "Where tools/grammars.sh put the grammars")

function(virodu_grammar name)
  set(src "${VIRODU_GRAMMAR_DIR}/${name}/src")
  if(NOT EXISTS "${src}/parser.c")
    message(FATAL_ERROR "The ${name} grammar is missing from ${src}: run tools/setup.sh (or tools/grammars.sh)")
  endif()
  set(sources "${src}/parser.c")
  if(EXISTS "${src}/scanner.c")
    list(APPEND sources "${src}/scanner.c")
  endif()
  # Generated third-party C: built as given, without our warning flags.
  add_library(tree_sitter_grammar_${name} STATIC ${sources})
  set_target_properties(tree_sitter_grammar_${name} PROPERTIES
    LINKER_LANGUAGE C POSITION_INDEPENDENT_CODE ON C_STANDARD 11)
  target_include_directories(tree_sitter_grammar_${name} PRIVATE "${src}")
  target_compile_options(tree_sitter_grammar_${name} PRIVATE -w)
  target_link_libraries(tree_sitter_grammar_${name} PUBLIC tree_sitter_runtime)
endfunction()
