# What keeps a build of this tree quick: a compiler cache that checkouts in other folders share,
# and precompiled headers that each target reuses instead of parsing Qt, QCoro, nlohmann-json
# and GoogleTest again in every file.
#
# kuvra_use_compiler_cache() and kuvra_use_fast_linker() go before the first target;
# kuvra_precompile_headers() after the last one, as it walks every target of the tree.

option(KUVRA_PCH "Reuse shared precompiled headers in every C++ target" ON)
# Test programs are compiled without optimisation. Most of a test file's compile time goes to the
# optimiser working through what it instantiates of GoogleTest, QCoro and nlohmann-json (a test
# file takes a third of its -O3 time at -O0), while a test's run time is spent in the libraries,
# which are compiled as the product is. The benchmarks keep the product's flags.
set(KUVRA_TEST_PROGRAM_OPTIONS -O0 CACHE STRING "Extra compile options of the test programs")

# ccache with the checkout's root as its base folder: paths below it enter the hash relative to
# the build folder, so a fresh clone elsewhere on this machine hits what another checkout
# compiled. Precompiled headers need the sloppiness below (the .gch is newer than the build's
# start, and its own time stamps are not part of what it means).
function(kuvra_use_compiler_cache)
  find_program(CCACHE_PROGRAM ccache)
  if(NOT CCACHE_PROGRAM)
    return()
  endif()
  # -Werror changes no object: a build with KUVRA_WERROR shares the cache with one without.
  set(launcher env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_IGNOREOPTIONS=-Werror
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      sh ${CMAKE_SOURCE_DIR}/cmake/compiler-launcher.sh ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
endfunction()

# LLVM's linker where the machine has it: it links a test program several times faster than the
# GNU linker (the sanitizer build's app: 8 s against 32 s), and links are never cached.
function(kuvra_use_fast_linker)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KUVRA_HAVE_LLD)
  if(KUVRA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endfunction()

# nlohmann-json's header defines its two string-literal operators ("..."_json and
# "..."_json_pointer) as plain inline functions, so every file that includes it (every file here,
# through the precompiled headers) instantiates the whole JSON parser at its end, unused: 1.2 s
# of a core per file, which a precompiled header does not keep. The build reads the installed
# header through a copy without them, made at configure time; nothing here uses the literals.
# Should a later version of the header not have that block as expected, the installed one is
# used as it is.
function(kuvra_lighten_json)
  if(NOT TARGET nlohmann_json::nlohmann_json)
    return()
  endif()
  # The header the target itself points at.
  get_target_property(folders nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  find_file(KUVRA_JSON_HEADER nlohmann/json.hpp PATHS ${folders} NO_DEFAULT_PATH)
  if(NOT KUVRA_JSON_HEADER)
    return()
  endif()
  file(READ ${KUVRA_JSON_HEADER} text)
  set(begin "inline namespace literals\n{\ninline namespace json_literals\n{")
  set(end "}  // namespace json_literals\n}  // namespace literals")
  string(FIND "${text}" "${begin}" at)
  string(FIND "${text}" "${end}" until)
  string(FIND "${text}" "#if JSON_USE_GLOBAL_UDLS" global_udls)
  if(at EQUAL -1 OR until LESS at OR global_udls EQUAL -1)
    message(STATUS "nlohmann-json's header is not as expected: it is used as installed")
    return()
  endif()
  string(LENGTH "${end}" end_length)
  math(EXPR after "${until} + ${end_length}")
  string(SUBSTRING "${text}" 0 ${at} head)
  string(SUBSTRING "${text}" ${after} -1 tail)
  # The global using-declarations name the operators removed above.
  string(REPLACE "#if JSON_USE_GLOBAL_UDLS" "#if 0 // kuvra: no string-literal operators" tail "${tail}")
  set(folder ${CMAKE_BINARY_DIR}/kuvra_json)
  set(copy ${folder}/nlohmann/json.hpp)
  set(content "// Made by the build from ${KUVRA_JSON_HEADER}, without its string-literal operators.\n${head}${tail}")
  # Written only when it changes, so a new configure does not rebuild every file.
  set(old "")
  if(EXISTS ${copy})
    file(READ ${copy} old)
  endif()
  if(NOT "${old}" STREQUAL "${content}")
    file(WRITE ${copy} "${content}")
  endif()
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${folder};${folders}")
endfunction()

# Qt's test library defines the test's source and build folders for QFINDTESTDATA, which no test
# here uses; as absolute paths in every test file's flags they would defeat the shared cache.
function(kuvra_drop_test_folder_definitions)
  if(NOT TARGET Qt6::Test)
    return()
  endif()
  get_target_property(definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  if(definitions)
    list(FILTER definitions EXCLUDE REGEX "QT_TESTCASE_(SOURCE|BUILD)DIR")
    set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")
  endif()
endfunction()

# The headers nearly every file includes. Each set is compiled once by a small target of its own
# and reused by every target whose libraries match: the base set for targets without widgets,
# the widget set for those with them, each with GoogleTest added for tests.
set(KUVRA_PCH_BASE_HEADERS
  <algorithm> <chrono> <cstdint> <exception> <functional> <limits> <map> <memory> <optional>
  <stdexcept> <string> <string_view> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QFile> <QList> <QObject>
  <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <QCoro/QCoroTask> <nlohmann/json.hpp>)
set(KUVRA_PCH_WIDGET_HEADERS
  <QApplication> <QCheckBox> <QDialog> <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QPainter>
  <QPushButton> <QScrollArea> <QVBoxLayout> <QWidget>)
set(KUVRA_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

function(_kuvra_pch_set name)
  cmake_parse_arguments(SET "" "" "LIBRARIES;HEADERS;OPTIONS" ${ARGN})
  set(stub ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// Compiles the shared precompiled headers of ${name}.\n")
  endif()
  add_library(${name} STATIC ${stub})
  # Every target here links the store, which defines this for SQLCipher's header; a precompiled
  # header must not lack a macro its users define (clang refuses it).
  target_compile_definitions(${name} PRIVATE SQLITE_HAS_CODEC)
  # The same warnings as the code: -Wpedantic changes which feature macros the compiler defines,
  # and a header compiled without it is refused by the files compiled with it.
  target_compile_options(${name} PRIVATE ${KUVRA_WARNINGS} ${SET_OPTIONS})
  target_link_libraries(${name} PRIVATE ${SET_LIBRARIES})
  target_precompile_headers(${name} PRIVATE ${SET_HEADERS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF EXCLUDE_FROM_ALL ON)
endfunction()

# Every build-system target below a folder.
function(_kuvra_targets_below folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    _kuvra_targets_below(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every library a target links, directly or through others (aliases resolved).
function(_kuvra_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    set(links "")
    get_target_property(imported ${current} IMPORTED)
    get_target_property(type ${current} TYPE)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link ${links})
      # $<LINK_ONLY:x> and the like: keep the name inside.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^[A-Za-z0-9_:.+-]+$")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The tree's own targets that compile C++ (the shared header sets and the bundled SQLCipher left
# out).
function(_kuvra_compiled_targets out)
  _kuvra_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(compiled "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       AND NOT target MATCHES "^kuvra_pch_" AND NOT target STREQUAL "kuvra_sqlcipher")
      list(APPEND compiled ${target})
    endif()
  endforeach()
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()

function(_kuvra_is_test_program target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Every target of the tree compiles with the tree's warnings (and with -Werror under
# KUVRA_WERROR), also those that do not set them: the fuzz programs, the test support, the
# parsers the fuzz programs compile from a package's files.
function(kuvra_warn_everywhere)
  _kuvra_compiled_targets(targets)
  foreach(target ${targets})
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options OR NOT "-Wpedantic" IN_LIST options)
      target_compile_options(${target} PRIVATE ${KUVRA_WARNINGS})
    endif()
  endforeach()
endfunction()

function(kuvra_compile_test_programs)
  _kuvra_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    _kuvra_is_test_program(${target} test_program)
    if(test_program)
      target_compile_options(${target} PRIVATE ${KUVRA_TEST_PROGRAM_OPTIONS})
    endif()
  endforeach()
endfunction()

function(kuvra_precompile_headers)
  if(NOT KUVRA_PCH)
    return()
  endif()
  # clang (the fuzz build) writes the checkout's absolute paths into its precompiled header and
  # takes it through -Xclang arguments ccache does not make relative, so every file using one
  # missed the shared cache in another checkout; it saved only 3 s of a 20 s batch there.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  set(base Qt6::Core Qt6::Network QCoro::Core nlohmann_json::nlohmann_json)
  set(widgets ${base} Qt6::Gui Qt6::Widgets)
  set(tests GTest::gtest GTest::gmock)
  _kuvra_pch_set(kuvra_pch_base LIBRARIES ${base} HEADERS ${KUVRA_PCH_BASE_HEADERS})
  _kuvra_pch_set(kuvra_pch_widgets LIBRARIES ${widgets}
    HEADERS ${KUVRA_PCH_BASE_HEADERS} ${KUVRA_PCH_WIDGET_HEADERS})
  # The test programs' sets are compiled with the test programs' options: a header compiled
  # with optimisation is refused by a file compiled without it.
  _kuvra_pch_set(kuvra_pch_base_tests LIBRARIES ${base} ${tests}
    HEADERS ${KUVRA_PCH_BASE_HEADERS} ${KUVRA_PCH_TEST_HEADERS}
    OPTIONS ${KUVRA_TEST_PROGRAM_OPTIONS})
  _kuvra_pch_set(kuvra_pch_widgets_tests LIBRARIES ${widgets} ${tests}
    HEADERS ${KUVRA_PCH_BASE_HEADERS} ${KUVRA_PCH_WIDGET_HEADERS} ${KUVRA_PCH_TEST_HEADERS}
    OPTIONS ${KUVRA_TEST_PROGRAM_OPTIONS})

  _kuvra_compiled_targets(targets)
  foreach(target ${targets})
    get_target_property(skip ${target} KUVRA_NO_PCH)
    if(skip)
      continue()
    endif()
    _kuvra_link_closure(${target} closure)
    if(NOT "QCoro::Core" IN_LIST closure AND NOT "QCoro6::Core" IN_LIST closure)
      continue()
    endif()
    set(set kuvra_pch_base)
    if("Qt6::Widgets" IN_LIST closure)
      set(set kuvra_pch_widgets)
    endif()
    # Test programs have a set with GoogleTest; libraries of the test harness keep the code's
    # sets, as the benchmarks link them too.
    _kuvra_is_test_program(${target} test_program)
    if(test_program)
      set(set ${set}_tests)
    endif()
    # The shared headers were compiled with the tree's warnings, which decide some feature
    # macros: a target without them (benchmarks, test support) takes them on.
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options OR NOT "-Wpedantic" IN_LIST options)
      target_compile_options(${target} PRIVATE ${KUVRA_WARNINGS})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${set})
  endforeach()
endfunction()

# Unity batches: each target's .cpp files are compiled a few at a time as one file, so what they
# all instantiate (QCoro's tasks, QString and QList, nlohmann-json, GoogleTest) is instantiated
# and optimised once per batch rather than once per file: half the compile time of the tree.
# cmake/unity_groups.py picks the batches so that no two files of one batch declare the same
# name at file scope (an anonymous-namespace helper, a static, a constant), which would clash or,
# worse, quietly overload. The batch files include the sources by relative path, so a batch has
# the same text, and the same compiler-cache key, in every checkout. A source is left to compile
# alone when it has options of its own or belongs to more than one target.
option(KUVRA_UNITY "Compile each target's sources in unity batches" ON)
set(KUVRA_UNITY_BATCH 8 CACHE STRING "The most source files in one unity batch")

function(kuvra_unity_build)
  if(NOT KUVRA_UNITY)
    return()
  endif()
  # Python is looked for once, beside the tree's other dependencies.
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "No Python 3: every source compiles alone")
    return()
  endif()
  _kuvra_compiled_targets(targets)
  # Which targets each source belongs to.
  set(candidates "")
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
      set(own FALSE)
      foreach(property GENERATED COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS
                       INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS SKIP_UNITY_BUILD_INCLUSION
                       HEADER_FILE_ONLY)
        get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(own TRUE)
        endif()
      endforeach()
      if(own OR NOT EXISTS ${path} OR NOT path MATCHES "^${CMAKE_SOURCE_DIR}/")
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "${path}" key)
      list(APPEND _kuvra_owners_${key} ${target})
      list(APPEND candidates "${target}\t${path}")
    endforeach()
  endforeach()
  set(manifest "")
  foreach(line ${candidates})
    string(REGEX REPLACE "^[^\t]*\t" "" path "${line}")
    string(MAKE_C_IDENTIFIER "${path}" key)
    list(LENGTH _kuvra_owners_${key} owners)
    if(owners EQUAL 1)
      string(APPEND manifest "${line}\n")
    endif()
  endforeach()
  set(folder ${CMAKE_BINARY_DIR}/unity)
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${folder}/sources.txt "${manifest}")
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py
            ${folder}/sources.txt ${folder}/batches.txt ${KUVRA_UNITY_BATCH} ${CMAKE_BINARY_DIR}/include
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake/unity_groups.py could not group the sources")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py)
  file(STRINGS ${folder}/batches.txt lines)
  set(batches "")
  foreach(line ${lines})
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 target)
    list(GET fields 1 number)
    list(GET fields 2 path)
    set(batch ${target}_${number})
    if(NOT batch IN_LIST batches)
      list(APPEND batches ${batch})
      set(target_of_${batch} ${target})
      set(text_of_${batch} "// Made by the build: one unity batch of ${target}.\n")
    endif()
    file(RELATIVE_PATH relative ${folder} ${path})
    string(APPEND text_of_${batch} "#include \"${relative}\"\n")
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  foreach(batch ${batches})
    set(file ${folder}/${batch}.cpp)
    set(old "")
    if(EXISTS ${file})
      file(READ ${file} old)
    endif()
    if(NOT old STREQUAL text_of_${batch})
      file(WRITE ${file} "${text_of_${batch}}")
    endif()
    target_sources(${target_of_${batch}} PRIVATE ${file})
    # A batch's own file is not the main file of the sources it includes: GCC would warn about
    # every type of theirs in an anonymous namespace used by a coroutine.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      set_source_files_properties(${file} TARGET_DIRECTORY ${target_of_${batch}}
        PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage SKIP_AUTOMOC ON)
    else()
      set_source_files_properties(${file} TARGET_DIRECTORY ${target_of_${batch}}
        PROPERTIES SKIP_AUTOMOC ON)
    endif()
  endforeach()
endfunction()
