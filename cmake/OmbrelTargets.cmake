# Shared helpers: one static library per source folder, one test executable per folder.

# -Wnull-dereference is checked where it is an error, the ci build's -O1. At -O2 GCC 12
# reports nearly every QPointer, shared_ptr and optional test-then-use inlined from Qt and the
# standard library as a possible null (462 reports in the app, none real).
set(OMBREL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wunused -Woverloaded-virtual $<$<CONFIG:Debug>:-Wnull-dereference>
    -Wimplicit-fallthrough)

add_library(ombrel_options INTERFACE)
target_compile_options(ombrel_options INTERFACE ${OMBREL_WARNINGS})
if(OMBREL_WERROR)
  target_compile_options(ombrel_options INTERFACE -Werror)
  # GCC 12 reports copies of records full of optional strings as maybe-uninitialized under
  # the sanitizers; the reports are false, so they stay warnings there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND OMBREL_SANITIZE)
    target_compile_options(ombrel_options INTERFACE -Wno-error=maybe-uninitialized)
  endif()
endif()
if(OMBREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Heavy third-party headers are precompiled once per target instead of parsed in every file.
option(OMBREL_PRECOMPILE_HEADERS "Precompile nlohmann/json and GoogleTest headers" ON)

# ombrel_library(<folder> [DEPS libs...] [PRIVATE_DEPS libs...] [PRECOMPILE headers...])
# Builds every .cpp under src/<folder> into ombrel_<folder> (slashes become underscores).
# PRECOMPILE names the headers most of the folder's files include (e.g. <nlohmann/json.hpp>).
function(ombrel_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;PRECOMPILE" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(NOT sources)
    # A folder whose first sources have not landed yet.
    add_library(ombrel_${name} INTERFACE)
    target_include_directories(ombrel_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(ombrel_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(ombrel_${name} ${OMBREL_LIBRARY_TYPE} ${sources})
  target_include_directories(ombrel_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(ombrel_${name} PUBLIC ${ARG_DEPS} PRIVATE ombrel_options ${ARG_PRIVATE_DEPS})
  if(ARG_PRECOMPILE AND OMBREL_PRECOMPILE_HEADERS)
    target_precompile_headers(ombrel_${name} PRIVATE ${ARG_PRECOMPILE})
    # Loading the precompiled header costs a file that includes none of them more than it
    # saves; such a file still builds the same with it.
    foreach(source ${sources})
      file(READ ${source} text)
      set(uses FALSE)
      foreach(header ${ARG_PRECOMPILE})
        string(FIND "${text}" "#include ${header}" found)
        if(NOT found EQUAL -1)
          set(uses TRUE)
        endif()
      endforeach()
      if(NOT uses)
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
endfunction()

# The headers every test executable precompiles; the first test target builds them and the
# others reuse its precompiled header, which needs the same compile options everywhere.
set(OMBREL_TEST_PRECOMPILE <gtest/gtest.h> <nlohmann/json.hpp>)
set_property(GLOBAL PROPERTY OMBREL_TEST_PCH_TARGET "")

# Seconds each test may run before ctest ends it and names it "Timeout": a hang fails by name
# and the rest of the suite still runs. A test of real Wine may first make the template bottle
# (wineboot, bounded at 5 minutes) or wait while another test makes it, then run Wine. The
# slowest other tests (each drawing every scene of the catalogue) take 90 s on a busy machine
# and passed 300 s at a load of 80 on 15 cores.
set(OMBREL_TEST_TIMEOUT 600 CACHE STRING "Seconds a test may run before ctest ends it")
set(OMBREL_WINE_TEST_TIMEOUT 900 CACHE STRING "Seconds a test of real Wine may run before ctest ends it")
# Two such tests took 566 s and over 600 s in a whole run at a load of 33 on 15 cores, and
# about 210 s each alone.
set(OMBREL_LONG_TEST_TIMEOUT 1800 CACHE STRING "Seconds a test of many children may run before ctest ends it")

# ombrel_test_executable(<target> SOURCES... [DEPS...] [LABELS...] [ENVIRONMENT...]
#                        [RESOURCE_GROUPS spec] [TIMEOUT seconds])
function(ombrel_test_executable target)
  cmake_parse_arguments(ARG "" "RESOURCE_GROUPS;TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${OMBREL_TEST_TIMEOUT})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ombrel_test_support ombrel_options
                        nlohmann_json::nlohmann_json GTest::gmock GTest::gtest)
  # Qt builds position-independent code, which the plain tests' shared header doesn't match.
  if("ombrel_qt_test_support" IN_LIST ARG_DEPS)
    set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  elseif(OMBREL_PRECOMPILE_HEADERS)
    get_property(pch_target GLOBAL PROPERTY OMBREL_TEST_PCH_TARGET)
    if(pch_target)
      target_precompile_headers(${target} REUSE_FROM ${pch_target})
    else()
      target_precompile_headers(${target} PRIVATE ${OMBREL_TEST_PRECOMPILE})
      set_property(GLOBAL PROPERTY OMBREL_TEST_PCH_TARGET ${target})
    endif()
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_GROUPS)
    list(APPEND properties RESOURCE_GROUPS "${ARG_RESOURCE_GROUPS}")
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
  # A list of variables can't pass through the discovery's properties: the environment comes
  # from a file of its own (ombrel_test_environments).
  set_property(TARGET ${target} PROPERTY OMBREL_TEST_ENVIRONMENT ${ARG_ENVIRONMENT})
  set_property(GLOBAL APPEND PROPERTY OMBREL_TEST_TARGETS ${target})
endfunction()

# ombrel_long_tests(<target> <test>...)
# The tests of a program that start and end hundreds of children one after another get the
# longer limit: their time grows with the machine's load, while each of their waits on a child
# is bounded and fails by name.
function(ombrel_long_tests target)
  set_property(TARGET ${target} APPEND PROPERTY OMBREL_LONG_TESTS ${ARGN})
endfunction()

# ombrel_test_environment(<target> NAME=value...)
# Adds variables to the environment a test program's tests run with.
function(ombrel_test_environment target)
  set_property(TARGET ${target} APPEND PROPERTY OMBREL_TEST_ENVIRONMENT ${ARGN})
endfunction()

# Hands every test program its environment at run time: the variables given to it and those
# every test program gets (the global OMBREL_TEST_COMMON_ENVIRONMENT). Build-tree paths stay
# out of the compile flags, so a second checkout builds the tests from the cache. ctest reads
# environment/<program>.cmake after the discovered tests; a program started by hand reads
# environment/<program>.env beside it (support/test_support.h). Called once, after the last
# test program.
function(ombrel_test_environments)
  get_property(targets GLOBAL PROPERTY OMBREL_TEST_TARGETS)
  get_property(common GLOBAL PROPERTY OMBREL_TEST_COMMON_ENVIRONMENT)
  foreach(target ${targets})
    get_target_property(own ${target} OMBREL_TEST_ENVIRONMENT)
    if(NOT own)
      set(own "")
    endif()
    set(environment ${common} ${own})
    get_target_property(folder ${target} BINARY_DIR)
    string(JOIN "\n" lines ${environment})
    file(GENERATE OUTPUT ${folder}/environment/${target}.env CONTENT "${lines}\n")
    string(CONCAT script "if(DEFINED ${target}_TESTS)\n"
           "  set_tests_properties(\${${target}_TESTS}\n"
           "                       PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
           "endif()\n")
    get_target_property(long ${target} OMBREL_LONG_TESTS)
    if(long)
      foreach(test ${long})
        # ctest reads the file without the policy that gives if() its IN_LIST.
        string(APPEND script "list(FIND ${target}_TESTS [==[${test}]==] found)\n"
               "if(NOT found EQUAL -1)\n"
               "  set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT ${OMBREL_LONG_TEST_TIMEOUT})\n"
               "endif()\n")
      endforeach()
    endif()
    file(GENERATE OUTPUT ${folder}/environment/${target}.cmake CONTENT "${script}")
    set_property(DIRECTORY ${folder} APPEND PROPERTY TEST_INCLUDE_FILES
                 ${folder}/environment/${target}.cmake)
  endforeach()
endfunction()

# ombrel_tests(<folder> [DEPS libs...])
# Builds every *_test.cpp under tests/<folder> into <folder>_tests and registers it with CTest.
# Tests that run Debian's Wine live in *_wine_test.cpp files: they make <folder>_wine_tests,
# whose tests carry the label "wine", so `ctest -LE wine` leaves them out. Each holds a copy
# of the template bottle in the temp folder, about 1.2 GB: it takes WINE_TEMP (1 by default)
# of the "wine_temp" slots of ctest's resource file (tests/ctest-resources.json, which the ci
# test preset names), so only so many hold their copies at once.
function(ombrel_tests folder)
  cmake_parse_arguments(ARG "" "WINE_TEMP" "DEPS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_WINE_TEMP)
    set(ARG_WINE_TEMP 1)
  endif()
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  file(GLOB wine_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_wine_test.cpp)
  if(wine_sources)
    list(REMOVE_ITEM sources ${wine_sources})
  endif()
  # Files that hold no tests (shared helpers) go into both executables.
  set(helpers ${sources})
  list(FILTER helpers EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
  if(sources)
    ombrel_test_executable(${name}_tests SOURCES ${sources} ${helpers} DEPS ${ARG_DEPS}
                           ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  if(wine_sources)
    ombrel_test_executable(${name}_wine_tests SOURCES ${wine_sources} ${helpers}
                           DEPS ${ARG_DEPS} LABELS wine ENVIRONMENT ${ARG_ENVIRONMENT}
                           RESOURCE_GROUPS "wine_temp:${ARG_WINE_TEMP}"
                           TIMEOUT ${OMBREL_WINE_TEST_TIMEOUT})
  endif()
endfunction()
