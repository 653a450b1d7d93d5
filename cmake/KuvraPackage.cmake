# kuvra_package(<name> [DEPENDS targets...] [TEST_DEPENDS targets...] [TEST_MAIN target])
# Builds packages/<name>/src into the library kuvra::<name> and packages/<name>/test into the
# test binary <name>_tests labelled <name>. Headers are included as "<name>/<file>.h".
# Designated initializers that leave defaulted members out are idiomatic here.
set(KUVRA_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Werror=return-type -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KUVRA_WARNINGS -Wshadow=local)
endif()
# The tree builds without a warning; scripts/run-tests.sh (and so CI) turns a new one in the
# tree's own code into an error. The bundled SQLCipher does not take these options. The compiler
# cache leaves -Werror out of its key (cmake/KuvraBuildSpeed.cmake), so a strict build and a plain
# one share their entries; a warning replayed from the cache is caught by run-tests.sh instead.
option(KUVRA_WERROR "Turn warnings in the tree's own code into errors" OFF)
if(KUVRA_WERROR)
  list(APPEND KUVRA_WARNINGS -Werror)
endif()

function(kuvra_package name)
  cmake_parse_arguments(PKG "" "TEST_MAIN" "DEPENDS;TEST_DEPENDS" ${ARGN})
  if(NOT PKG_TEST_MAIN)
    set(PKG_TEST_MAIN kuvra::testmain)
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_root ${CMAKE_BINARY_DIR}/include)
  file(MAKE_DIRECTORY ${include_root})
  if(NOT EXISTS ${include_root}/${name})
    file(CREATE_LINK ${dir}/src ${include_root}/${name} SYMBOLIC)
  endif()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.h ${dir}/i18n/*.cpp ${dir}/i18n/*.h)
  add_library(kuvra_${name} STATIC ${sources})
  add_library(kuvra::${name} ALIAS kuvra_${name})
  target_include_directories(kuvra_${name} PUBLIC ${include_root})
  target_compile_options(kuvra_${name} PRIVATE ${KUVRA_WARNINGS})
  target_link_libraries(kuvra_${name} PUBLIC ${PKG_DEPENDS})

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/test/*.cpp ${dir}/test/*.h)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_compile_options(${name}_tests PRIVATE ${KUVRA_WARNINGS})
    target_link_libraries(${name}_tests PRIVATE kuvra::${name} ${PKG_TEST_MAIN} ${PKG_TEST_DEPENDS})
    add_test(NAME ${name} COMMAND ${name}_tests)
    set_tests_properties(${name} PROPERTIES LABELS ${name}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KUVRA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()
